/*
 * Checks BlsPubkey's text form and its aggregation against shared test vectors. It covers reading
 * base58 text with its two error kinds, display round-trips over the vectors' G2 points, a table
 * of aggregate cases with expected hex results or error names, and a randomised comparison with a
 * step-by-step fold through G2Point. Keys are built straight from hex by key(), so any 64 bytes,
 * whether a point or not, can be fed to aggregate.
 */
#include "sdk/program/bls/bls_pubkey.hpp"

#include <gtest/gtest.h>

#include <random>

#include "alt-bn128-bls/g2_point.hpp"
#include "curves/bn254/test_vectors.hpp"
#include "sdk/base58/base58.hpp"

namespace zelora_program::bls::bls_pubkey {
namespace {

using zelora_bls_sdk::bls_error::BlsError;
using zelora_bn254::testing::hex_array;
using zelora_bn254::testing::to_hex;
using zelora_bn254::testing::vectors;

BlsPubkey key(const std::string& h) { return BlsPubkey(hex_array<64>(h)); }

// aggregate takes a span of references, so the keys are wrapped first. refs points into keys,
// which must stay alive for the call.
std::expected<BlsPubkey, BlsError> aggregate(const std::vector<BlsPubkey>& keys) {
    const std::vector<std::reference_wrapper<const BlsPubkey>> refs(keys.begin(), keys.end());
    return BlsPubkey::aggregate(refs);
}

// Base58 of n bytes that all equal fill. 64 bytes of 0xff give the longest text, 88 characters, as
// asserted below.
std::string text_of(size_t n, uint8_t fill) { return zelora_base58::encode(std::vector<uint8_t>(n, fill)); }

// Puts one character in front of rest. This makes 89-character texts and texts whose first
// character is outside the base58 alphabet.
std::string prefixed(char first, std::string_view rest) {
    std::string out(1, first);
    out.append(rest);
    return out;
}

// Length is checked before decoding, so 89 characters is InvalidLength even when the text is valid
// base58. 64 '1's decode to 64 zero bytes, the default key. 63 or 65 '1's, the empty text, and a
// first character of '0', 'O', 'I' or 'l' all give Invalid.
TEST(BlsPubkey, reads_text) {
    struct Case {
        std::string text;
        std::expected<BlsPubkey, ParseBlsPubkeyError> expected;
    };
    const std::string max_text = text_of(64, 0xff);
    ASSERT_EQ(max_text.size(), 88u);
    std::array<uint8_t, 64> ones{};
    ones.fill(0xff);
    const Case cases[] = {
        {max_text, BlsPubkey(ones)},
        {std::string(64, '1'), BlsPubkey()},
        {prefixed('1', max_text),
         std::unexpected(ParseBlsPubkeyError::InvalidLength)},  // valid base58, 89 chars
        {std::string(89, '1'), std::unexpected(ParseBlsPubkeyError::InvalidLength)},
        {std::string(200, '0'), std::unexpected(ParseBlsPubkeyError::InvalidLength)},
        {text_of(63, 0xff), std::unexpected(ParseBlsPubkeyError::Invalid)},
        {std::string(63, '1'), std::unexpected(ParseBlsPubkeyError::Invalid)},
        {std::string(65, '1'), std::unexpected(ParseBlsPubkeyError::Invalid)},
        {"", std::unexpected(ParseBlsPubkeyError::Invalid)},
        {prefixed('0', std::string_view(max_text).substr(1)), std::unexpected(ParseBlsPubkeyError::Invalid)},
        {prefixed('O', std::string_view(max_text).substr(1)), std::unexpected(ParseBlsPubkeyError::Invalid)},
        {prefixed('I', std::string_view(max_text).substr(1)), std::unexpected(ParseBlsPubkeyError::Invalid)},
        {prefixed('l', std::string_view(max_text).substr(1)), std::unexpected(ParseBlsPubkeyError::Invalid)},
    };
    // from_str and try_from must agree on every case.
    for (const auto& c : cases) {
        EXPECT_EQ(BlsPubkey::from_str(c.text), c.expected) << c.text;
        EXPECT_EQ(BlsPubkey::try_from(std::string(c.text)), c.expected) << c.text;
    }
    EXPECT_EQ(debug(ParseBlsPubkeyError::InvalidLength), "InvalidLength");
    EXPECT_EQ(debug(ParseBlsPubkeyError::Invalid), "Invalid");
}

TEST(BlsPubkey, prints_base58_and_reads_it_back) {
    // The default all-zero key prints as 64 '1's.
    EXPECT_EQ(BlsPubkey().display(), std::string(64, '1'));
    for (const auto& v : vectors()["g2"]["points"]) {
        const BlsPubkey k = key(v["compressed"]);
        EXPECT_EQ(k.debug(), k.display());
        EXPECT_EQ(BlsPubkey::from_str(k.display()), k);
    }
}

// Each case lists keys and holds either "error", compared with the BlsError's debug name, or
// "result", the hex of the aggregate.
TEST(BlsPubkey, aggregates_the_case_table) {
    for (const auto& c : vectors()["bls"]["pubkey_cases"]) {
        std::vector<BlsPubkey> keys;
        for (const auto& k : c["keys"]) keys.push_back(key(k));
        const auto result = aggregate(keys);
        if (c.contains("error")) {
            ASSERT_FALSE(result.has_value()) << c["name"];
            EXPECT_EQ(zelora_bls_sdk::bls_error::debug(result.error()), c["error"].get<std::string>())
                << c["name"];
        } else {
            // The streamed error() is evaluated only when the assertion fails, that is, only when
            // result holds an error.
            ASSERT_TRUE(result.has_value())
                << c["name"] << ": " << zelora_bls_sdk::bls_error::debug(result.error());
            EXPECT_EQ(to_hex(result->bytes()), c["result"].get<std::string>()) << c["name"];
        }
    }
}

// The step-by-step form: decompress every key, then fold with G2Point::checked_add, then compress.
std::expected<BlsPubkey, BlsError> aggregate_step_by_step(const std::vector<BlsPubkey>& keys) {
    using zelora_alt_bn128_bls::g2_point::G2CompressedPoint;
    using zelora_alt_bn128_bls::g2_point::G2Point;
    // Every key must convert through G2Point::try_from before any addition. A single key skips the
    // fold and is compressed unchanged.
    if (keys.empty()) return std::unexpected(BlsError::InvalidPublicKey);
    std::vector<G2Point> points;
    for (const auto& k : keys) {
        auto p = G2Point::try_from(G2CompressedPoint{k.bytes()});
        if (!p) return std::unexpected(BlsError::InvalidPublicKey);
        points.push_back(*p);
    }
    G2Point sum = points[0];
    for (size_t i = 1; i < points.size(); ++i) {
        auto next = G2Point::checked_add(sum, points[i]);
        if (!next) return std::unexpected(BlsError::InvalidPublicKey);
        sum = *next;
    }
    auto out = G2CompressedPoint::try_from(sum);
    // Only this form can report SerializationFailed. It has to match aggregate for the comparison
    // below to pass.
    if (!out) return std::unexpected(BlsError::SerializationFailed);
    return BlsPubkey(out->bytes);
}

// The pool holds the first 8 vector points, then the identity, one decompress_extra key, two keys
// outside the subgroup and one that does not decompress. Odd rounds draw from all 13 keys and even
// rounds only from the first 8. The fixed seed makes the 400 lists of 1 to 4 keys repeatable.
TEST(BlsPubkey, aggregate_equals_the_step_by_step_sum) {
    // Random lists over valid keys, negations, identities, keys outside the subgroup and keys that
    // do not decompress.
    std::vector<BlsPubkey> pool;
    const auto& points = vectors()["g2"]["points"];
    for (size_t i = 0; i < 8; ++i) pool.push_back(key(points[i]["compressed"]));
    pool.push_back(BlsPubkey());
    pool.push_back(key(vectors()["g2"]["decompress_extra"][1]["compressed"]));
    pool.push_back(key(vectors()["g2"]["outside_subgroup"][0]["compressed"]));
    pool.push_back(key(vectors()["g2"]["outside_subgroup"][1]["compressed"]));
    pool.push_back(key(vectors()["g2"]["decompress_invalid"][4]["compressed"]));
    std::mt19937 rng(11);
    size_t successes = 0;
    for (int round = 0; round < 400; ++round) {
        std::vector<BlsPubkey> keys(1 + rng() % 4);
        for (auto& k : keys) k = pool[rng() % (round % 2 ? pool.size() : 8)];
        const auto fast = aggregate(keys);
        EXPECT_EQ(fast, aggregate_step_by_step(keys)) << round;
        successes += fast.has_value();
    }
    // This guards against a run where most lists fail, which would leave the comparison covering
    // mostly errors.
    EXPECT_GT(successes, 100u);
}

}  // namespace
}  // namespace zelora_program::bls::bls_pubkey
