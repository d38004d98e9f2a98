/*
 * Checks the compact length against fixed byte forms at each size boundary, the decoder's three
 * kinds of refusal, list sizes that include the prefix, and the two `serialize` overloads writing
 * the prefix before the elements.
 */
#include "sdk/short-vec/short_vec.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace zelora_short_vec {
namespace {

TEST(ShortVec, encodes_and_decodes_known_forms) {
    struct Case {
        uint16_t value;
        std::vector<uint8_t> bytes;
    };
    // The pairs around each boundary: 0x7f is the last one-byte form and 0x80 the first two-byte
    // one; 0x3fff is the last two-byte form and 0x4000 the first three-byte one.
    const Case cases[] = {
        {0, {0x00}},
        {0x7f, {0x7f}},
        {0x80, {0x80, 0x01}},
        {0xff, {0xff, 0x01}},
        {0x100, {0x80, 0x02}},
        {0x3fff, {0xff, 0x7f}},
        {0x4000, {0x80, 0x80, 0x01}},
        {0xffff, {0xff, 0xff, 0x03}},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> out;
        encode_len(c.value, out);
        EXPECT_EQ(out, c.bytes) << c.value;
        // Decoding must also report how many bytes it consumed, here the whole form.
        auto back = decode_len(c.bytes);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(back->first, c.value);
        EXPECT_EQ(back->second, c.bytes.size());
    }
}

TEST(ShortVec, refuses_short_overlong_and_non_canonical_forms) {
    struct Case {
        std::vector<uint8_t> bytes;
        DecodeError error;
    };
    // {} and {0x80} run out of bytes. {0x80, 0x00} writes 0 in two bytes. {0xff, 0xff, 0x04} is
    // 0x13fff. A fourth byte is never read, because the third still has its continuation bit set.
    const Case cases[] = {
        {{}, DecodeError::TooShort},
        {{0x80}, DecodeError::TooShort},
        {{0x80, 0x00}, DecodeError::NotCanonical},
        {{0xff, 0xff, 0x04}, DecodeError::Overflow},
        {{0x80, 0x80, 0x80, 0x01}, DecodeError::Overflow},
    };
    for (const auto& c : cases) {
        auto r = decode_len(c.bytes);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error(), c.error);
    }
}

TEST(ShortVec, list_sizes_count_the_prefix_and_refuse_more_than_u16) {
    struct Case {
        size_t len;
        size_t elements_size;
        std::optional<size_t> size;
    };
    // Size is prefix plus element bytes: 128 elements of 4096 bytes give 2 + 4096 = 4098, 65535
    // empty elements give 3, and 65536 elements are refused.
    const Case cases[] = {
        {0, 0, 1},
        {127, 127, 128},
        {128, 4096, 4098},
        {16383, 16383, 16385},
        {16384, 16384, 16387},
        {65535, 0, 3},
        {65536, 65536, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto size = serialized_size(c.len, c.elements_size);
        EXPECT_EQ(size.has_value() ? std::optional(*size) : std::nullopt, c.size) << c.len;
    }
    EXPECT_EQ(serialized_size(65536, 0).error().display(), "length larger than u16");
}

TEST(ShortVec, serializes_lists_with_their_length_in_front) {
    std::vector<uint8_t> out;
    const std::vector<uint16_t> list = {0x0102, 0x0304};
    // The writer emits each uint16 high byte first, so the list becomes 0x02 (its count) followed
    // by 01 02 03 04.
    serialize(list, out, [](uint16_t v, std::vector<uint8_t>& o) {
        o.push_back(static_cast<uint8_t>(v >> 8));
        o.push_back(static_cast<uint8_t>(v));
    });
    serialize(std::vector<uint8_t>(300, 0xee), out);
    ASSERT_EQ(out.size(), 1u + 4 + 2 + 300);
    // After the 0x02 count and the four element bytes comes {0xac, 0x02}, the two-byte prefix of
    // the 300-byte list.
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 7),
              (std::vector<uint8_t>{0x02, 0x01, 0x02, 0x03, 0x04, 0xac, 0x02}));
    EXPECT_EQ(*serialized_size(300, 300), 302u);
}

}  // namespace
}  // namespace zelora_short_vec
