#include "account-decoder-client-types/zstd.hpp"

#include <gtest/gtest.h>
#include <zstd.h>

#include <optional>
#include <vector>

#include "account-decoder-client-types/zstd_cases_testing.hpp"

namespace zelora_account_decoder_client_types {
namespace {

std::vector<uint8_t> frame_of(const std::vector<uint8_t>& content) {
    std::vector<uint8_t> out(ZSTD_compressBound(content.size()));
    out.resize(ZSTD_compress(out.data(), out.size(), content.data(), content.size(), 3));
    return out;
}

TEST(ZstdDecompress, the_cap_counts_the_content_of_every_frame) {
    const std::vector<uint8_t> content(1000, 0x5a);
    struct Case {
        size_t max_len;
        bool fits;
    };
    const Case cases[] = {{1000, true}, {999, false}, {0, false}, {SIZE_MAX, true}};
    for (const auto& c : cases) {
        const auto decoded = zstd_decompress(frame_of(content), c.max_len);
        EXPECT_EQ(decoded, c.fits ? std::optional(content) : std::nullopt) << c.max_len;
    }

    auto two = frame_of(content);
    const auto second = frame_of(content);
    two.insert(two.end(), second.begin(), second.end());
    EXPECT_EQ(zstd_decompress(two, 2000).value_or(std::vector<uint8_t>{}).size(), 2000u);
    EXPECT_FALSE(zstd_decompress(two, 1999).has_value());
}

// Frames of the zstd tool: with and without a stated size, with a header that states a size other
// than the content, with a bad checksum, one after another.
TEST(ZstdDecompress, frames_of_the_zstd_tool_decode_to_their_content_within_the_limit) {
    const auto cases = zstd_testing::cases();
    ASSERT_GE(cases.size(), 20u);
    for (const auto& c : cases) {
        EXPECT_EQ(zstd_testing::summary(zstd_decompress(c.frame, c.max_len)), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace zelora_account_decoder_client_types
