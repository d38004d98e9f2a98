/*
 * Tests the hash's text form: the zero hash prints as 32 ones and parses back, each bad text gives
 * a known parse error, and the text, bytes, fmt output and std::hash all agree on one value.
 */
#include "sdk/hash/hash.hpp"

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>

namespace {

using zelora_hash::Hash;
using zelora_hash::HashParseError;

TEST(Hash, default_is_zero_and_prints_as_32_ones) {
    EXPECT_EQ(Hash().display(), std::string(32, '1'));
    // Each of the 32 zero bytes is one leading '1', so the all-ones text decodes to exactly 32
    // bytes.
    EXPECT_EQ(Hash::from_str(std::string(32, '1')), Hash());
}

TEST(Hash, parse_errors_follow_length_then_decoding) {
    struct Case {
        std::string text;
        HashParseError error;
    };
    // Length is checked before decoding, so 45 valid characters give WrongLength. A text within 44
    // characters that decodes to too many bytes gives InvalidBase58 because the decoder's buffer
    // overflows, while one that decodes to too few gives WrongLength.
    const Case cases[] = {
        {std::string(45, '2'), HashParseError::WrongLength},    // too long, every character valid
        {std::string(44, '1'), HashParseError::InvalidBase58},  // 44 zero bytes do not fit in 32
        {std::string(33, '1'), HashParseError::InvalidBase58},
        {"", HashParseError::WrongLength},
        {"2", HashParseError::WrongLength},
        {std::string(31, '1'), HashParseError::WrongLength},
        {"D1Y68vTQu2unYdojGMubnJgY2SEMSpqFXztc4Gnv7br0", HashParseError::InvalidBase58},
        {"D1Y68vTQu2unYdojGMubnJgY2SEMSpqFXztc4Gnv7brl", HashParseError::InvalidBase58},
        {"D1Y68vTQu2unYdojGMubnJgY2SEMSpqFXztc4Gnv7\xc3\xa9", HashParseError::InvalidBase58},
        {"JEKNVnkbo3jma5nREBBJCDoXFVeKkD56V3xKrvRmWxFH", HashParseError::InvalidBase58},  // 2^256
        {std::string(44, 'z'), HashParseError::InvalidBase58},  // needs more than 32 bytes
    };
    for (const auto& c : cases) {
        const auto parsed = Hash::from_str(c.text);
        ASSERT_FALSE(parsed.has_value()) << c.text;
        EXPECT_EQ(parsed.error(), c.error) << c.text;
    }
    EXPECT_EQ(zelora_hash::debug(HashParseError::WrongLength), "WrongLength");
}

TEST(Hash, text_round_trips_and_formats) {
    const std::string text = "D1Y68vTQu2unYdojGMubnJgY2SEMSpqFXztc4Gnv7brf";
    const auto hash = Hash::from_str(text);
    ASSERT_TRUE(hash.has_value());
    EXPECT_EQ(hash->display(), text);
    EXPECT_EQ(hash->debug(), text);
    // The formatter ignores the width 60, so both fields print the bare text.
    EXPECT_EQ(fmt::format("[{}] [{:>60}]", *hash, *hash), "[" + text + "] [" + text + "]");
    EXPECT_EQ(Hash::try_from(hash->as_bytes()), hash);
    EXPECT_FALSE(Hash::try_from(std::span<const uint8_t>(hash->as_bytes()).first(31)).has_value());
    // Two distinct hashes give a set of size two, which needs std::hash and operator== to agree.
    std::unordered_set<Hash> set{*hash, Hash()};
    EXPECT_EQ(set.size(), 2u);
}

}  // namespace
