/*
 * Checks the encoder and decoder against the RFC 4648 vectors in both directions, including bytes
 * that produce '+' and '/'. It also checks that wrong lengths, misplaced or surplus padding,
 * nonzero unused bits, foreign characters and concatenated padded groups are all refused.
 */
#include "solana-client/base64.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velkor_solana {
namespace {

// Turns a text into its raw bytes so it can be compared with decoded output.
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
        EXPECT_EQ(base64_encode(bytes(c.plain)), c.encoded);
        EXPECT_EQ(base64_decode(c.encoded), bytes(c.plain)) << c.encoded;
    }
    const std::vector<uint8_t> high = {0xfb, 0xff, 0xbf};
    EXPECT_EQ(base64_encode(high), "+/+/");
    EXPECT_EQ(base64_decode("+/+/"), high);
}

TEST(Base64, refuses_malformed_texts) {
    // In "Zh==" the 'h' (33) leaves bit 0x1000 set under the padding, so it is refused, while
    // "Zg==" decodes to "f".
    for (const char* text : {"Zg", "Zg=", "Zh==", "Zm9=", "Z===", "Zm9v!A==", "=Zm9", "Zg==Zg==", "Zm 9v"}) {
        EXPECT_FALSE(base64_decode(text).has_value()) << text;
    }
}

}  // namespace
}  // namespace velkor_solana
