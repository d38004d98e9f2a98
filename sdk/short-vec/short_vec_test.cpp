#include "sdk/short-vec/short_vec.hpp"

#include <gtest/gtest.h>

namespace zelora_short_vec {
namespace {

TEST(ShortVec, encodes_and_decodes_known_forms) {
    struct Case {
        uint16_t value;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {0, {0x00}},          {0x7f, {0x7f}},          {0x80, {0x80, 0x01}},       {0xff, {0xff, 0x01}},
        {0x100, {0x80, 0x02}}, {0x3fff, {0xff, 0x7f}}, {0x4000, {0x80, 0x80, 0x01}}, {0xffff, {0xff, 0xff, 0x03}},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> out;
        encode_len(c.value, out);
        EXPECT_EQ(out, c.bytes) << c.value;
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

}  // namespace
}  // namespace zelora_short_vec
