/*
 * Tests the four byte-level conversions against shared JSON vectors: round trips in both
 * directions, the root flag choosing between a point and its negation, the identity and other
 * extra forms, inputs each conversion must refuse, and length checks. Results are compared as hex
 * strings against the stored forms. G2 decompression is also checked to accept points outside the
 * subgroup and compress them back unchanged.
 */
#include "curves/bn254/compression.hpp"

#include <gtest/gtest.h>

#include "curves/bn254/test_vectors.hpp"

namespace zelora_bn254::compression::target_arch {
namespace {

using zelora_bn254::testing::hex;
using zelora_bn254::testing::to_hex;
using zelora_bn254::testing::vectors;

const nlohmann::json& g1() { return vectors()["g1"]; }
const nlohmann::json& g2() { return vectors()["g2"]; }

// Toggles the 0x80 bit of the first byte in a hex string, writing lowercase digits: "1f..."
// becomes "9f..." and "a5..." becomes "25...". The 0x40 bit is left as it was.
std::string flip_root_flag(std::string compressed) {
    const auto top = static_cast<unsigned>(std::stoul(compressed.substr(0, 2), nullptr, 16)) ^ 0x80;
    static constexpr char kDigits[] = "0123456789abcdef";
    compressed[0] = kDigits[top >> 4];
    compressed[1] = kDigits[top & 0xf];
    return compressed;
}

TEST(G1Compression, matches_the_vectors_both_ways) {
    for (const auto& v : g1()["points"]) {
        // Each direction is checked against the stored form, not only against the other direction,
        // so matching mistakes in both directions still fail.
        const auto c = alt_bn128_g1_compress(hex(v["uncompressed"]));
        ASSERT_TRUE(c.has_value()) << v["scalar"];
        EXPECT_EQ(to_hex(*c), v["compressed"].get<std::string>());
        const auto d = alt_bn128_g1_decompress(hex(v["compressed"]));
        ASSERT_TRUE(d.has_value()) << v["scalar"];
        EXPECT_EQ(to_hex(*d), v["uncompressed"].get<std::string>());
    }
}

TEST(G1Compression, root_flag_selects_y_or_its_negation) {
    // The vectors come in pairs k, r - k: the same x, opposite roots.
    const auto& points = g1()["points"];
    // Steps two entries at a time; with an odd count the last entry has no partner and is skipped.
    for (size_t i = 0; i + 1 < points.size(); i += 2) {
        const std::string c = points[i]["compressed"];
        EXPECT_EQ(flip_root_flag(c), points[i + 1]["compressed"].get<std::string>());
        // Decompressing with the flipped flag must give the other point of the pair, whose y is
        // the negation over the same x.
        EXPECT_EQ(to_hex(*alt_bn128_g1_decompress(hex(flip_root_flag(c)))),
                  points[i + 1]["uncompressed"].get<std::string>());
    }
}

TEST(G1Compression, identity_forms_and_extra_cases) {
    for (const auto& v : g1()["decompress_extra"]) {
        const auto d = alt_bn128_g1_decompress(hex(v["compressed"]));
        ASSERT_TRUE(d.has_value()) << v["name"];
        EXPECT_EQ(to_hex(*d), v["uncompressed"].get<std::string>()) << v["name"];
    }
    // Sixty-four zero bytes compress to 32 zero bytes, shown as 64 hex zeros.
    EXPECT_EQ(to_hex(*alt_bn128_g1_compress(std::vector<uint8_t>(64, 0))), std::string(64, '0'));
    for (const auto& v : g1()["compress_extra"]) {
        const auto c = alt_bn128_g1_compress(hex(v["uncompressed"]));
        ASSERT_TRUE(c.has_value()) << v["name"];
        EXPECT_EQ(to_hex(*c), v["compressed"].get<std::string>()) << v["name"];
    }
}

// Each invalid vector must fail with the error for its own group and direction rather than
// WrongSize, so every one of them has the correct length.
TEST(G1Compression, refuses_invalid_forms) {
    for (const auto& v : g1()["decompress_invalid"]) {
        EXPECT_EQ(alt_bn128_g1_decompress(hex(v["compressed"])),
                  std::unexpected(CompressionError::G1Decompression))
            << v["name"];
    }
    for (const auto& v : g1()["compress_invalid"]) {
        EXPECT_EQ(alt_bn128_g1_compress(hex(v["uncompressed"])),
                  std::unexpected(CompressionError::G1Compression))
            << v["name"];
    }
}

TEST(G2Compression, matches_the_vectors_both_ways) {
    for (const auto& v : g2()["points"]) {
        const auto c = alt_bn128_g2_compress(hex(v["uncompressed"]));
        ASSERT_TRUE(c.has_value()) << v["scalar"];
        EXPECT_EQ(to_hex(*c), v["compressed"].get<std::string>());
        const auto d = alt_bn128_g2_decompress(hex(v["compressed"]));
        ASSERT_TRUE(d.has_value()) << v["scalar"];
        EXPECT_EQ(to_hex(*d), v["uncompressed"].get<std::string>());
    }
    const auto& points = g2()["points"];
    for (size_t i = 0; i + 1 < points.size(); i += 2) {
        EXPECT_EQ(flip_root_flag(points[i]["compressed"]), points[i + 1]["compressed"].get<std::string>());
    }
}

// Decompression makes no subgroup test, so these points must convert both ways without error.
TEST(G2Compression, points_outside_the_subgroup_convert_without_error) {
    for (const auto& v : g2()["outside_subgroup"]) {
        const auto d = alt_bn128_g2_decompress(hex(v["compressed"]));
        ASSERT_TRUE(d.has_value());
        EXPECT_EQ(to_hex(*d), v["uncompressed"].get<std::string>());
        EXPECT_EQ(to_hex(*alt_bn128_g2_compress(hex(v["uncompressed"]))), v["compressed"].get<std::string>());
    }
}

TEST(G2Compression, identity_forms_and_extra_cases) {
    for (const auto& v : g2()["decompress_extra"]) {
        const auto d = alt_bn128_g2_decompress(hex(v["compressed"]));
        ASSERT_TRUE(d.has_value()) << v["name"];
        EXPECT_EQ(to_hex(*d), v["uncompressed"].get<std::string>()) << v["name"];
    }
    // 128 zero bytes compress to 64 zero bytes, shown as 128 hex zeros.
    EXPECT_EQ(to_hex(*alt_bn128_g2_compress(std::vector<uint8_t>(128, 0))), std::string(128, '0'));
    for (const auto& v : g2()["compress_extra"]) {
        const auto c = alt_bn128_g2_compress(hex(v["uncompressed"]));
        ASSERT_TRUE(c.has_value()) << v["name"];
        EXPECT_EQ(to_hex(*c), v["compressed"].get<std::string>()) << v["name"];
    }
}

TEST(G2Compression, refuses_invalid_forms) {
    for (const auto& v : g2()["decompress_invalid"]) {
        EXPECT_EQ(alt_bn128_g2_decompress(hex(v["compressed"])),
                  std::unexpected(CompressionError::G2Decompression))
            << v["name"];
    }
    for (const auto& v : g2()["compress_invalid"]) {
        EXPECT_EQ(alt_bn128_g2_compress(hex(v["uncompressed"])),
                  std::unexpected(CompressionError::G2Compression))
            << v["name"];
    }
}

// Each length is one byte off a valid size, zero, or the valid size of another conversion, such as
// 64, which G1 compression accepts but G2 compression refuses.
TEST(Compression, wrong_sizes) {
    struct Case {
        size_t size;
        bool (*fails)(const std::vector<uint8_t>&);
    };
    const Case cases[] = {
        {63,
         [](const std::vector<uint8_t>& b) {
             return alt_bn128_g1_compress(b).error() == CompressionError::WrongSize;
         }},
        {65,
         [](const std::vector<uint8_t>& b) {
             return alt_bn128_g1_compress(b).error() == CompressionError::WrongSize;
         }},
        {31,
         [](const std::vector<uint8_t>& b) {
             return alt_bn128_g1_decompress(b).error() == CompressionError::WrongSize;
         }},
        {0,
         [](const std::vector<uint8_t>& b) {
             return alt_bn128_g1_decompress(b).error() == CompressionError::WrongSize;
         }},
        {64,
         [](const std::vector<uint8_t>& b) {
             return alt_bn128_g2_compress(b).error() == CompressionError::WrongSize;
         }},
        {129,
         [](const std::vector<uint8_t>& b) {
             return alt_bn128_g2_compress(b).error() == CompressionError::WrongSize;
         }},
        {32,
         [](const std::vector<uint8_t>& b) {
             return alt_bn128_g2_decompress(b).error() == CompressionError::WrongSize;
         }},
        {128,
         [](const std::vector<uint8_t>& b) {
             return alt_bn128_g2_decompress(b).error() == CompressionError::WrongSize;
         }},
    };
    // Inputs are all zeros; since the length check runs before the all-zero shortcut, they still
    // fail with WrongSize instead of returning the identity.
    for (const auto& c : cases) EXPECT_TRUE(c.fails(std::vector<uint8_t>(c.size, 0))) << c.size;
    // debug gives the bare enumerator name.
    EXPECT_EQ(debug(CompressionError::G2Decompression), "G2Decompression");
}

}  // namespace
}  // namespace zelora_bn254::compression::target_arch
