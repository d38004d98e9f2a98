/*
 * Tests the bls_proof rules: exact 32-byte base58 decoding with the decoder's own error texts, the
 * 32-bit leaf-index limit, aggregation against a known three-validator set, and the step, text and
 * detail of each kind of aggregation failure. It also checks how aggregate_error words each
 * failure under the two namings, and that proof hashes decode in order and stop at the first bad
 * text. Each test runs a table of cases under SCOPED_TRACE, so a failing row names itself.
 */
#include "tools/velkor/rules/bls_proof.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/velkor/testing/rules_testing.hpp"

namespace velkor {
namespace {

using testing::b58;
using testing::counting_bytes;

TEST(BlsProof, base58_values_decode_to_exactly_32_bytes) {
    const auto full = counting_bytes(1);
    // Values of 31 and 33 bytes sit just on either side of the one accepted length.
    std::array<uint8_t, 31> short_bytes{};
    short_bytes.fill(9);
    std::array<uint8_t, 33> long_bytes{};
    long_bytes.fill(9);
    struct Case {
        std::string text;
        std::string error;  // empty: decodes to `full`
    };
    // The empty text decodes to zero bytes and so fails the length check, not the decoder; the
    // 33-byte value fails inside the decoder; '0' is outside the base58 alphabet; the é makes the
    // text non-ASCII from its first byte at index 2.
    const std::vector<Case> cases = {
        {b58(full), ""},
        {b58(short_bytes), "decoded to 31 bytes, expected 32"},
        {"", "decoded to 0 bytes, expected 32"},
        {b58(long_bytes), "buffer provided to decode base58 encoded string into was too small"},
        {"abc0def", "provided string contained invalid character '0' at byte 3"},
        {"ab\xc3\xa9", "provided string contained non-ascii character starting at byte 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto decoded = bls_proof::decode_base58_32(c.text);
        if (c.error.empty()) {
            ASSERT_TRUE(decoded.has_value()) << decoded.error();
            EXPECT_EQ(*decoded, full);
        } else {
            ASSERT_FALSE(decoded.has_value());
            EXPECT_EQ(decoded.error(), c.error);
        }
    }
}

TEST(BlsProof, leaf_index_must_fit_32_bits) {
    EXPECT_EQ(bls_proof::leaf_index_u32(5).value(), 5u);
    EXPECT_EQ(bls_proof::leaf_index_u32(4294967295u).value(), 4294967295u);
    // (1 << 32) + 5 is 4294967301, just past the largest u32, 4294967295.
    const auto too_big = bls_proof::leaf_index_u32((uint64_t{1} << 32) + 5);
    ASSERT_FALSE(too_big.has_value());
    EXPECT_EQ(too_big.error().message(), "Leaf index 4294967301 does not fit in 32 bits");
}

TEST(BlsProof, aggregation_sums_known_points_and_names_the_failing_step) {
    const auto& v = testing::three_validators();
    // The sums are compared with the fixture's fixed aggregate bytes, so this case tests the real
    // BLS addition rather than only a success flag.
    const auto sum = bls_proof::aggregate(v.pubkeys, v.signatures);
    ASSERT_TRUE(sum.has_value()) << sum.error().detail;
    EXPECT_EQ(sum->pubkey.bytes(), v.aggregate_pubkey);
    EXPECT_EQ(sum->signature.bytes(), v.aggregate_signature);

    using Step = bls_proof::AggregateFailure::Step;
    std::array<uint8_t, 31> short_sig{};
    short_sig.fill(7);
    // 89 characters are more than the key parser accepts, which gives the InvalidLength detail
    // expected below.
    const std::string long_key(89, '2');
    struct Case {
        std::string name;
        std::vector<std::string> keys;
        std::vector<std::string> sigs;
        Step step;
        std::string text;
        std::string detail;
    };
    // The third case also holds a bad signature and still reports ParsePubkey, which shows that
    // keys are parsed first; the empty lists get through parsing and fail only at the aggregation
    // steps, which carry no text.
    const std::vector<Case> cases = {
        {"key text too long",
         {v.pubkeys[0], long_key},
         v.signatures,
         Step::ParsePubkey,
         long_key,
         "InvalidLength"},
        {"key not base58", {"0OIl"}, v.signatures, Step::ParsePubkey, "0OIl", "Invalid"},
        {"keys parsed before signatures", {"0OIl"}, {"0"}, Step::ParsePubkey, "0OIl", "Invalid"},
        {"short signature",
         v.pubkeys,
         {v.signatures[0], b58(short_sig)},
         Step::DecodeSignature,
         b58(short_sig),
         "decoded to 31 bytes, expected 32"},
        {"no keys", {}, v.signatures, Step::AggregatePubkeys, "", "InvalidPublicKey"},
        {"no signatures", v.pubkeys, {}, Step::AggregateSignatures, "", "InvalidSignature"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = bls_proof::aggregate(c.keys, c.sigs);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().step, c.step);
        EXPECT_EQ(r.error().text, c.text);
        EXPECT_EQ(r.error().detail, c.detail);
    }
}

TEST(BlsProof, aggregation_failures_read_as_each_flow_words_them) {
    using Step = bls_proof::AggregateFailure::Step;
    using bls_proof::Naming;
    struct Case {
        bls_proof::AggregateFailure failure;
        Naming naming;
        std::string message;
    };
    // The two aggregation steps carry no text, so they read the same under Quoted and Bare.
    const std::vector<Case> cases = {
        {{Step::ParsePubkey, "0OIl", "Invalid"}, Naming::Quoted, "Failed to decode pubkey '0OIl': Invalid"},
        {{Step::ParsePubkey, "0OIl", "Invalid"}, Naming::Bare, "Failed to decode pubkey: Invalid"},
        {{Step::DecodeSignature, "abc0", "bad"}, Naming::Quoted, "Failed to decode signature 'abc0': bad"},
        {{Step::DecodeSignature, "abc0", "bad"}, Naming::Bare, "Failed to decode signature: bad"},
        {{Step::AggregatePubkeys, "", "InvalidPublicKey"},
         Naming::Quoted,
         "Failed to aggregate pubkeys: InvalidPublicKey"},
        {{Step::AggregatePubkeys, "", "InvalidPublicKey"},
         Naming::Bare,
         "Failed to aggregate pubkeys: InvalidPublicKey"},
        {{Step::AggregateSignatures, "", "InvalidSignature"},
         Naming::Quoted,
         "Failed to aggregate signatures: InvalidSignature"},
        {{Step::AggregateSignatures, "", "InvalidSignature"},
         Naming::Bare,
         "Failed to aggregate signatures: InvalidSignature"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(bls_proof::aggregate_error(c.failure, c.naming).message(), c.message);
    }
}

TEST(BlsProof, proof_hashes_decode_in_order_and_the_first_failure_names_its_text) {
    using bls_proof::Naming;
    std::array<uint8_t, 31> short_bytes{};
    short_bytes.fill(4);
    const std::string short_text = b58(short_bytes);
    struct Case {
        std::vector<std::string> texts;
        Naming naming;
        std::vector<bls_proof::Bytes32> hashes;  // when they decode
        std::string error;                       // else
    };
    // In the third case the trailing "0" is never reached because decoding stops at the short
    // text; in the fourth, the '0' at byte 2 of "ab0" fails first, and Bare leaves the text out of
    // the message.
    const std::vector<Case> cases = {
        {{}, Naming::Quoted, {}, ""},
        {{b58(counting_bytes(1)), b58(counting_bytes(2))},
         Naming::Bare,
         {counting_bytes(1), counting_bytes(2)},
         ""},
        {{b58(counting_bytes(1)), short_text, "0"},
         Naming::Quoted,
         {},
         "Failed to decode proof hash '" + short_text + "': decoded to 31 bytes, expected 32"},
        {{"ab0", short_text},
         Naming::Bare,
         {},
         "Failed to decode proof hash: provided string contained invalid character '0' at byte 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        const auto hashes = bls_proof::decode_proof_hashes(c.texts, c.naming);
        if (c.error.empty()) {
            ASSERT_TRUE(hashes.has_value()) << hashes.error().message();
            EXPECT_EQ(*hashes, c.hashes);
        } else {
            ASSERT_FALSE(hashes.has_value());
            EXPECT_EQ(hashes.error().message(), c.error);
        }
    }
}

}  // namespace
}  // namespace velkor
