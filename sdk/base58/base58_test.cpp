/*
 * Checks the base58 codec against known texts in both directions, the error each decoder reports
 * and its two renderings, the order of checks in decode_exact, and that find_invalid_character
 * agrees with decode. Each table row goes through the public functions only, so a change to the
 * alphabet, the leading-zero rule or the error order shows up here.
 */
#include "sdk/base58/base58.hpp"

#include <gtest/gtest.h>

#include <array>
#include <optional>

namespace zelora_base58 {
namespace {

// Builds a byte vector from int literals so rows can be written as short lists; each value is
// narrowed to uint8_t.
std::vector<uint8_t> bytes(std::initializer_list<int> list) {
    std::vector<uint8_t> out;
    for (int b : list) out.push_back(static_cast<uint8_t>(b));
    return out;
}

TEST(Base58, encodes_known_answers) {
    struct Case {
        std::vector<uint8_t> input;
        std::string text;
    };
    // Worked row: 0x61 is 97 = 1 * 58 + 39, digits 1 and 39, which are '2' and 'g' in the
    // alphabet. Each leading zero byte becomes one '1', so {0, 0, 1} is "112".
    const Case cases[] = {
        {{}, ""},
        {bytes({0}), "1"},
        {bytes({0, 0, 1}), "112"},
        {bytes({0x61}), "2g"},
        {bytes({0x62, 0x62, 0x62}), "a3gV"},
        {bytes({0x73, 0x69, 0x6d, 0x70, 0x6c, 0x79, 0x20, 0x61, 0x20, 0x6c,
                0x6f, 0x6e, 0x67, 0x20, 0x73, 0x74, 0x72, 0x69, 0x6e, 0x67}),
         "2cFupjhnEsSn59qHXstmK2ffpLv2"},
        {std::vector<uint8_t>(32, 0), std::string(32, '1')},
        {std::vector<uint8_t>(32, 0xff), "JEKNVnkbo3jma5nREBBJCDoXFVeKkD56V3xKrvRmWxFG"},
        {std::vector<uint8_t>(64, 0xff),
         "67rpwLCuS5DGA8KGZXKsVQ7dnPb9goRLoKfgGbLfQg9WoLUgNY77E2jT11fem3coV9nAkguBACzrU1iyZM4B8roQ"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(encode(c.input), c.text);
        auto back = decode(c.text);
        ASSERT_TRUE(back.has_value()) << c.text;
        EXPECT_EQ(*back, c.input) << c.text;
    }
    // 45 comes from 32 * 138 / 100 = 44 in integer division, plus 1.
    EXPECT_EQ(max_encoded_len(32), 45u);  // room for 44 characters and more
}

TEST(Base58, decode_reports_the_first_failure_left_to_right) {
    struct Case {
        std::string text;
        size_t capacity;
        std::string display;
        std::string debug;
    };
    // The third row has a byte above 0x7f at index 1 and an 'I' at index 3; only the earlier one
    // is reported. The last row is one more than the all-0xff 32-byte text above, so it needs 33
    // bytes and overflows a 32-byte buffer.
    const Case cases[] = {
        {"1230", 32, "provided string contained invalid character '0' at byte 3",
         "InvalidCharacter { character: '0', index: 3 }"},
        {"O1", 32, "provided string contained invalid character 'O' at byte 0",
         "InvalidCharacter { character: 'O', index: 0 }"},
        {"1\xc3\xa9I", 32, "provided string contained non-ascii character starting at byte 1",
         "NonAsciiCharacter { index: 1 }"},
        {"1\n", 32, "provided string contained invalid character '\\n' at byte 1",
         "InvalidCharacter { character: '\\n', index: 1 }"},
        {std::string(44, '1'), 32, "buffer provided to decode base58 encoded string into was too small",
         "BufferTooSmall"},
        {"JEKNVnkbo3jma5nREBBJCDoXFVeKkD56V3xKrvRmWxFH", 32,
         "buffer provided to decode base58 encoded string into was too small", "BufferTooSmall"},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> out(c.capacity);
        auto r = decode_into(c.text, out);
        ASSERT_FALSE(r.has_value()) << c.text;
        EXPECT_EQ(r.error().display(), c.display);
        EXPECT_EQ(r.error().debug(), c.debug);
    }
    std::array<uint8_t, 32> out{};
    // An empty text decodes to zero bytes, and "2" to the single byte 1.
    EXPECT_EQ(decode_into("", out).value(), 0u);
    EXPECT_EQ(decode_into("2", out).value(), 1u);
    EXPECT_EQ(out[0], 1);
}

// The text's length is checked first, then decoding, then the decoded length.
TEST(Base58, decode_exact_checks_text_length_decoding_then_value_length) {
    using Kind = DecodeError::Kind;
    struct Case {
        std::string text;
        size_t max_text_len;
        bool ok;
        std::optional<Kind> decoder_error;  // of a failure; none for a wrong length
    };
    // Worked row: "6R" is digits 5 and 24, and 5 * 58 + 24 = 314 = 0x013a. "0R" with a limit of 1
    // fails on length before the '0' is seen, so it has no decoder error; with a limit of 2 the
    // '0' is reached. "111" is three zero bytes, one more than the 2-byte buffer holds.
    const Case cases[] = {
        {"6R", 2, true, std::nullopt},  // 0x01 0x3a
        {"6R", 1, false, std::nullopt},
        {"0R", 1, false, std::nullopt},  // too long: not decoded
        {"0R", 2, false, Kind::InvalidCharacter},
        {"2", 2, false, std::nullopt},  // one byte
        {"111", 3, false, Kind::BufferTooSmall},
        {"", 2, false, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto r = decode_exact<2>(c.text, c.max_text_len);
        ASSERT_EQ(r.has_value(), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(*r, (std::array<uint8_t, 2>{0x01, 0x3a}));
        } else {
            // A length failure carries no DecodeError, so its kind is compared as none.
            EXPECT_EQ(r.error() ? std::optional(r.error()->kind) : std::nullopt, c.decoder_error) << c.text;
        }
    }
}

TEST(Base58, find_invalid_character_reports_what_decode_reports) {
    // Adjacent literals join, so "zz\xff" "z" is one text; the split also keeps a following hex
    // digit, such as the 'a' in "\xff" "a0", from being read into the escape.
    const std::string cases[] = {"",
                                 "z",
                                 "0",
                                 "abc0def",
                                 "O",
                                 "I",
                                 "l",
                                 "+a",
                                 "a b",
                                 "\xc3\xa9",
                                 "a\x80",
                                 "zz\xff"
                                 "z",
                                 "a0\xff",
                                 "\xff"
                                 "a0",
                                 "12345678",
                                 "1\t"};
    for (const auto& text : cases) {
        const auto decoded = decode(text);
        const auto found = find_invalid_character(text);
        // decode has no size limit, so it fails only on characters, and its error must equal the
        // one the single scan finds.
        EXPECT_EQ(found, decoded ? std::nullopt : std::optional(decoded.error())) << text;
    }
}

}  // namespace
}  // namespace zelora_base58
