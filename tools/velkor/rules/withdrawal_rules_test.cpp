/*
 * Tests the withdrawal rules. It covers the nonce text for ordinary, zero and largest times, and
 * the hex form for non-UTF-8 bytes. It covers the lossy decoding of account text fields, including
 * malformed and over-range UTF-8. It parses a hand-built 672-byte request, then checks that every
 * wrong size or kind is refused.
 */
#include "tools/velkor/rules/withdrawal_rules.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/hex.hpp"
#include "tools/velkor/testing/rules_testing.hpp"

namespace velkor {
namespace {

// The mint text written into the mint_origin field; it is shorter than the field's 128 bytes, so
// its trailing zeros are trimmed on parsing.
const std::string kWsol = "So11111111111111111111111111111111111111112";

TEST(WithdrawalRules, the_nonce_is_the_text_of_the_time_zero_filled) {
    struct Case {
        uint64_t seconds;
        std::string text;
    };
    // UINT64_MAX gives the longest text, 31 bytes, which is still zero-padded to 32.
    for (const Case& c : std::vector<Case>{{1728000000, "withdrawal_1728000000"},
                                           {0, "withdrawal_0"},
                                           {UINT64_MAX, "withdrawal_18446744073709551615"}}) {
        SCOPED_TRACE(c.text);
        const auto nonce = withdrawal::withdrawal_nonce(c.seconds);
        std::string expected = c.text;
        expected.resize(32, '\0');
        EXPECT_EQ(std::string(nonce.begin(), nonce.end()), expected);
        // UTF-8, so Zelora is told the 32 characters, zero padding included.
        EXPECT_EQ(withdrawal::nonce_text(nonce), expected);
    }
    // The 0xff byte makes the nonce invalid UTF-8 and forces the hex form, and the last byte shows
    // that the digits run to the end.
    withdrawal::Bytes32 binary{};
    binary[0] = 0xff;
    binary[31] = 0x01;
    EXPECT_EQ(withdrawal::nonce_text(binary), "ff" + std::string(60, '0') + "01");
}

TEST(WithdrawalRules, account_texts_are_lossy_utf8_without_trailing_zeros) {
    struct Case {
        std::string bytes;
        std::string text;
    };
    const std::string fffd = "\xef\xbf\xbd";
    // Only trailing zeros are dropped; the cases pin how many U+FFFD each malformed sequence
    // yields, and the comparison checks that byte for byte.
    const std::vector<Case> cases = {
        {std::string("abc\0\0\0", 6), "abc"},
        {std::string("ab\0c\0", 5), std::string("ab\0c", 4)},  // inner zero bytes stay
        {std::string(128, '\0'), ""},
        {"a\xff"
         "b",
         "a" + fffd + "b"},
        {"\xe2\x82", fffd},  // a cut sequence is one replacement
        {"\xe2\x82x", fffd + "x"},
        {"\xed\xa0\x80", fffd + fffd + fffd},             // a surrogate is not UTF-8
        {"\xc0\xaf", fffd + fffd},                        // nor an overlong form
        {"\xf4\x90\x80\x80", fffd + fffd + fffd + fffd},  // nor anything above U+10FFFF
        {"\xc3\xa9\xf0\x9f\x98\x80", "\xc3\xa9\xf0\x9f\x98\x80"},
        {std::string("x\xff\0\0", 4), "x" + fffd},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(
            velkor_test::to_hex(std::span(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size())));
        const std::span bytes(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size());
        EXPECT_EQ(withdrawal::account_text(bytes), c.text);
    }
}

TEST(WithdrawalRules, the_request_account_must_be_672_bytes_of_kind_2) {
    std::vector<uint8_t> data(672, 0);
    data[0] = 2;
    data[8] = 3;
    testing::put_u64(data, 176, 0x1122334455667788);
    std::copy(kWsol.begin(), kWsol.end(), data.begin() + 320);
    const std::string dest = testing::keypair(1).pubkey().display();
    std::copy(dest.begin(), dest.end(), data.begin() + 448);
    data[640] = 0x10;
    data[656] = 1;  // 2^128 + 16
    const auto parsed = withdrawal::parse_withdrawal_request(data);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->sequence, 0x1122334455667788u);
    EXPECT_EQ(parsed->mint_origin, kWsol);
    EXPECT_EQ(parsed->destination, dest);
    // 2^128 is 340282366920938463463374607431768211456, so adding 16 gives this decimal text.
    EXPECT_EQ(parsed->amount.to_u256().display(), "340282366920938463463374607431768211472");

    struct Case {
        std::string name;
        size_t size;
        uint8_t kind;
    };
    // Both sizes one off 672, the empty span and the neighbouring kinds must all be refused.
    for (const Case& c : std::vector<Case>{{"671 bytes", 671, 2},
                                           {"673 bytes", 673, 2},
                                           {"empty", 0, 2},
                                           {"kind 1", 672, 1},
                                           {"kind 3", 672, 3}}) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> d(c.size, 0);
        // An empty buffer has no kind byte to set.
        if (!d.empty()) d[0] = c.kind;
        EXPECT_FALSE(withdrawal::parse_withdrawal_request(d).has_value());
    }
}

}  // namespace
}  // namespace velkor
