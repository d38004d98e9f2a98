/*
 * Tests the base64 codec with the RFC vectors in both directions, then texts that must be refused,
 * so that only the canonical padded form decodes.
 */
#include "sdk/base64/base64.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace zelora_base64 {
namespace {

// Reads the characters of a literal as bytes, giving the plain side of each row.
std::vector<uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

// RFC 4648 section 10.
TEST(Base64, rfc4648_vectors_both_ways) {
    struct Case {
        const char* plain;
        const char* encoded;
    };
    const Case cases[] = {{"", ""},
                          {"f", "Zg=="},
                          {"fo", "Zm8="},
                          {"foo", "Zm9v"},
                          {"foob", "Zm9vYg=="},
                          {"fooba", "Zm9vYmE="},
                          {"foobar", "Zm9vYmFy"}};
    for (const auto& c : cases) {
        EXPECT_EQ(encode(bytes(c.plain)), c.encoded);
        EXPECT_EQ(decode(c.encoded), bytes(c.plain)) << c.encoded;
    }
    // These three bytes split into the six-bit groups 62, 63, 62, 63, covering the '+' and '/'
    // ends of the alphabet.
    const std::vector<uint8_t> high = {0xfb, 0xff, 0xbf};
    EXPECT_EQ(encode(high), "+/+/");
    EXPECT_EQ(decode("+/+/"), high);
}

TEST(Base64, refuses_malformed_texts) {
    // Each text breaks a different rule: missing padding, a wrong length, non-zero unused bits, an
    // invalid character, padding at the start or in a middle group, and a space.
    for (const char* text : {"Zg", "Zg=", "Zh==", "Zm9=", "Z===", "Zm9v!A==", "=Zm9", "Zg==Zg==", "Zm 9v"}) {
        EXPECT_FALSE(decode(text).has_value()) << text;
    }
}

TEST(Base64, decodes_the_canonical_form_only) {
    struct Case {
        std::string text;
        std::optional<std::string> plain;  //!< none when the text is refused
    };
    // In "aA==" the 'A' is zero, so no unused bit is set and the byte decodes; in "aG==" the 'G'
    // sets bits the padding leaves unused.
    const Case cases[] = {
        {"aGVsbG8=", "hello"},
        {"aGVsbA==", "hell"},
        {"aGVs", "hel"},
        {"aGVsbG8", std::nullopt},    // padding left out
        {"aGVsbG8==", std::nullopt},  // length not a multiple of four
        {"aGVsbG9=", std::nullopt},   // non-zero unused bits
        {"aGVsbB==", std::nullopt},   // non-zero unused bits
        {"aG==", std::nullopt},       // non-zero unused bits
        {"aA==", "h"},
        {"a===", std::nullopt},
        {"====", std::nullopt},
        {"aGV=bG8=", std::nullopt},    // padding inside the text
        {"aGVs\nbG8=", std::nullopt},  // no whitespace
        {"aGVs-G8=", std::nullopt},    // URL-safe alphabet is not the standard one
    };
    for (const auto& c : cases) {
        const auto decoded = decode(c.text);
        if (c.plain) {
            EXPECT_EQ(decoded, bytes(*c.plain)) << c.text;
        } else {
            EXPECT_FALSE(decoded.has_value()) << c.text;
        }
    }
}

}  // namespace
}  // namespace zelora_base64
