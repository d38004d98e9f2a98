/*
 * Checks the G2 subgroup test, the psi endomorphism and the special cases of Jacobian addition
 * against plain double-and-add multiplication. Points come from big-endian hex vectors or from
 * random x coordinates on the twist, and [r]Q being the identity serves as the reference for
 * subgroup membership.
 */
#include "curves/bn254/curve.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "curves/bn254/test_vectors.hpp"

namespace zelora_bn254 {
namespace {

using testing::hex_array;
using testing::vectors;

// r, the order of G1 and of the G2 subgroup; the twist's cofactor 2p - r; 6x^2 for the seed x.
constexpr Limbs kOrder = {0x43e1f593f0000001, 0x2833e84879b97091, 0xb85045b68181585d, 0x30644e72e131a029};
constexpr Limbs kCofactor = {0x345f2299c0f9fa8d, 0x06ceecda572a2489, 0xb85045b68181585e, 0x30644e72e131a029};
constexpr Limbs kSixSeedSquared = {0xf83e9682e87cfd46, 0x6f4d8248eeb859fb, 0, 0};

// Vectors put the imaginary part first in big-endian order, so reversing each 64-byte half turns
// (c1, c0) into c0 then c1 little-endian. Reading without validation lets the outside_subgroup
// vectors through.
G2Affine g2_from_be(const std::string& hex_text) {
    auto bytes = hex_array<128>(hex_text);
    std::reverse(bytes.begin(), bytes.begin() + 64);
    std::reverse(bytes.begin() + 64, bytes.end());
    auto p = read_g2_uncompressed(bytes);
    if (!p) throw std::runtime_error("bad vector");
    return *p;
}

// A point of the twist from a random x, not multiplied by the cofactor.
G2Affine random_twist_point(std::mt19937_64& rng) {
    for (;;) {
        std::array<uint8_t, 64> le{};
        for (auto& b : le) b = static_cast<uint8_t>(rng());
        // Clearing the top nibble of each coordinate's last byte keeps both below 2^252 < p and
        // clears the flag bits in byte 63. An x with no y on the twist fails the read, and the
        // loop draws again.
        le[31] &= 0x0f;
        le[63] &= 0x0f;
        if (auto p = read_g2_compressed(le, Validation::None)) return *p;
    }
}

TEST(G2Subgroup, agrees_with_multiplication_by_the_order) {
    std::vector<G2Affine> points;
    for (const auto& v : vectors()["g2"]["points"]) points.push_back(g2_from_be(v["uncompressed"]));
    for (const auto& v : vectors()["g2"]["outside_subgroup"]) points.push_back(g2_from_be(v["uncompressed"]));
    std::mt19937_64 rng(7);
    for (int i = 0; i < 20; ++i) {
        const G2Affine q = random_twist_point(rng);
        points.push_back(q);
        // The cofactor multiple lies in the subgroup while a raw twist point almost never does, so
        // both answers are exercised.
        points.push_back(mul(q, kCofactor).to_affine());
    }
    size_t inside = 0, outside = 0;
    for (const auto& q : points) {
        ASSERT_TRUE(is_on_curve(q));
        const bool expected = mul(q, kOrder).is_identity();
        EXPECT_EQ(is_in_subgroup(q), expected);
        (expected ? inside : outside) += 1;
    }
    // These floors make a constant answer from is_in_subgroup fail.
    EXPECT_GE(inside, 40u);
    EXPECT_GE(outside, 20u);
    EXPECT_TRUE(is_in_subgroup(G2Affine::identity()));
}

TEST(G2Subgroup, vectors_inside_and_outside) {
    for (const auto& v : vectors()["g2"]["points"])
        EXPECT_TRUE(is_in_subgroup(g2_from_be(v["uncompressed"])));
    for (const auto& v : vectors()["g2"]["outside_subgroup"])
        EXPECT_FALSE(is_in_subgroup(g2_from_be(v["uncompressed"])));
}

TEST(G2Psi, acts_as_multiplication_by_p_on_the_subgroup) {
    for (const auto& v : vectors()["g2"]["points"]) {
        const G2Affine q = g2_from_be(v["uncompressed"]);
        const G2Jacobian image = psi(G2Jacobian::from_affine(q));
        EXPECT_TRUE(is_on_curve(image.to_affine()));
        // On the order-r subgroup [p] equals [p mod r], and p - r = 6x^2 for BN parameters, so psi
        // must match [6x^2]Q.
        EXPECT_TRUE(image.equals(mul(q, kSixSeedSquared)));
    }
}

TEST(Jacobian, addition_handles_equal_opposite_and_identity_operands) {
    const G2Affine q = g2_from_be(vectors()["g2"]["points"][2]["uncompressed"]);
    const G2Jacobian j = G2Jacobian::from_affine(q);
    // A point added to itself gives h = 0 and r = 0 and must fall through to dbl, while its
    // negation gives h = 0, r != 0 and the identity.
    EXPECT_TRUE(j.add_mixed(q).equals(j.dbl()));
    EXPECT_TRUE(j.add(j).equals(j.dbl()));
    EXPECT_TRUE(j.add_mixed(q.negate()).is_identity());
    EXPECT_TRUE(j.add(j.negate()).is_identity());
    EXPECT_TRUE(G2Jacobian::identity().add_mixed(q).equals(j));
    EXPECT_TRUE(j.add(G2Jacobian::identity()).equals(j));
    const G2Jacobian three = j.dbl().add(j);
    EXPECT_TRUE(three.equals(j.add_mixed(q).add_mixed(q)));
    EXPECT_EQ(three.to_affine(), mul(q, Limbs{3, 0, 0, 0}).to_affine());
}

}  // namespace
}  // namespace zelora_bn254
