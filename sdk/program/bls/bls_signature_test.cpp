/*
 * Checks BlsSignature::aggregate two ways. First, against a table of named cases from the shared
 * test vectors, each giving either the expected compressed result or the expected error name.
 * Second, against a step-by-step reference that decompresses each signature into a G1Point, adds
 * them in list order and compresses the sum. The random comparison draws from a pool that mixes
 * decompressible points with an invalid encoding, so matching errors are compared as well as
 * matching sums.
 */
#include "sdk/program/bls/bls_signature.hpp"

#include <gtest/gtest.h>

#include <random>

#include "alt-bn128-bls/g1_point.hpp"
#include "curves/bn254/test_vectors.hpp"

namespace zelora_program::bls::bls_signature {
namespace {

using zelora_bls_sdk::bls_error::BlsError;
using zelora_bn254::testing::hex_array;
using zelora_bn254::testing::to_hex;
using zelora_bn254::testing::vectors;

// Builds a signature from hex text of its 32 bytes, with no check that the bytes form a point.
BlsSignature sig(const std::string& h) { return BlsSignature(hex_array<32>(h)); }

// aggregate takes a span of reference wrappers, so this vector of references to the caller's
// signatures is built and kept alive for the length of the call.
std::expected<BlsSignature, BlsError> aggregate(const std::vector<BlsSignature>& signatures) {
    const std::vector<std::reference_wrapper<const BlsSignature>> refs(signatures.begin(), signatures.end());
    return BlsSignature::aggregate(refs);
}

TEST(BlsSignature, aggregates_the_case_table) {
    for (const auto& c : vectors()["bls"]["signature_cases"]) {
        std::vector<BlsSignature> signatures;
        for (const auto& s : c["signatures"]) signatures.push_back(sig(s));
        const auto result = aggregate(signatures);
        if (c.contains("error")) {
            ASSERT_FALSE(result.has_value()) << c["name"];
            EXPECT_EQ(zelora_bls_sdk::bls_error::debug(result.error()), c["error"].get<std::string>())
                << c["name"];
        } else {
            ASSERT_TRUE(result.has_value()) << c["name"];
            EXPECT_EQ(to_hex(result->bytes()), c["result"].get<std::string>()) << c["name"];
        }
    }
}

// The step-by-step form: decompress every signature, fold with the G1 addition, compress.
std::expected<BlsSignature, BlsError> aggregate_step_by_step(const std::vector<BlsSignature>& signatures) {
    using zelora_alt_bn128_bls::g1_point::G1CompressedPoint;
    using zelora_alt_bn128_bls::g1_point::G1Point;
    // Mirrors aggregate's rule that an empty list is an error rather than the identity.
    if (signatures.empty()) return std::unexpected(BlsError::InvalidSignature);
    std::vector<G1Point> points;
    for (const auto& s : signatures) {
        auto p = G1Point::try_from(G1CompressedPoint{s.bytes()});
        if (!p) return std::unexpected(BlsError::InvalidSignature);
        points.push_back(*p);
    }
    // Folds from the first point, so a single signature comes back re-compressed, and the sum is
    // taken in list order while aggregate's result must not depend on order.
    G1Point sum = points[0];
    for (size_t i = 1; i < points.size(); ++i) sum = sum + points[i];
    auto out = G1CompressedPoint::try_from(sum);
    // A compression failure maps to the same InvalidSignature, so the two expected values compare
    // equal whichever step fails.
    if (!out) return std::unexpected(BlsError::InvalidSignature);
    return BlsSignature(out->bytes);
}

TEST(BlsSignature, aggregate_equals_the_step_by_step_sum) {
    std::vector<BlsSignature> pool;
    const auto& points = vectors()["g1"]["points"];
    // The pool holds eight vector points, the all-zero identity, one decompress_extra entry and
    // one decompress_invalid entry, so random draws also produce identity terms and errors.
    for (size_t i = 0; i < 8; ++i) pool.push_back(sig(points[i]["compressed"]));
    pool.push_back(BlsSignature());
    pool.push_back(sig(vectors()["g1"]["decompress_extra"][1]["compressed"]));
    pool.push_back(sig(vectors()["g1"]["decompress_invalid"][5]["compressed"]));
    // The fixed seed keeps the 300 rounds reproducible; each list has 1 + (0..4) entries, so the
    // empty case is left to the table.
    std::mt19937 rng(12);
    for (int round = 0; round < 300; ++round) {
        std::vector<BlsSignature> signatures(1 + rng() % 5);
        for (auto& s : signatures) s = pool[rng() % pool.size()];
        EXPECT_EQ(aggregate(signatures), aggregate_step_by_step(signatures)) << round;
    }
}

}  // namespace
}  // namespace zelora_program::bls::bls_signature
