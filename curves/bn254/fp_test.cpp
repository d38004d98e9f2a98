/*
 * Tests base-field and Fp2 arithmetic: byte reading at the modulus boundary, algebraic identities
 * on random elements, square roots, and the sign rule used by compressed points. Fixed seeds
 * repeat the same elements on every run.
 */
#include "curves/bn254/fp.hpp"

#include <gtest/gtest.h>

#include <random>

#include "curves/bn254/fp2.hpp"

namespace zelora_bn254 {
namespace {

constexpr Limbs kP = detail::kModulus;

Fp random_fp(std::mt19937_64& rng) {
    // Masking the top limb to 60 bits keeps the value under p, as from_canonical requires, though
    // the elements are then not uniform over the field.
    Limbs v{rng(), rng(), rng(), rng() & 0x0fffffffffffffff};  // below 2^252 < p
    return Fp::from_canonical(v);
}

Fp2 random_fp2(std::mt19937_64& rng) { return {random_fp(rng), random_fp(rng)}; }

std::array<uint8_t, 32> le_bytes(const Limbs& v) {
    std::array<uint8_t, 32> out{};
    for (size_t i = 0; i < 32; ++i) out[i] = static_cast<uint8_t>(v[i / 8] >> (8 * (i % 8)));
    return out;
}

TEST(Fp, reads_values_below_p_and_refuses_p_and_above) {
    Limbs p_minus_1 = kP;
    // The low limb of p is neither 0 nor all ones, so adjusting it alone gives p - 1 and p + 1
    // without carries.
    p_minus_1[0] -= 1;
    Limbs p_plus_1 = kP;
    p_plus_1[0] += 1;
    EXPECT_TRUE(Fp::from_le_bytes(le_bytes(p_minus_1)).has_value());
    EXPECT_FALSE(Fp::from_le_bytes(le_bytes(kP)).has_value());
    EXPECT_FALSE(Fp::from_le_bytes(le_bytes(p_plus_1)).has_value());
    EXPECT_FALSE(Fp::from_le_bytes(le_bytes({~0ULL, ~0ULL, ~0ULL, ~0ULL})).has_value());

    const auto v = Fp::from_le_bytes(le_bytes(p_minus_1));
    std::array<uint8_t, 32> back{};
    v->to_le_bytes(back);
    EXPECT_EQ(back, le_bytes(p_minus_1));
    // p - 1 is -1, so adding one wraps to zero.
    EXPECT_EQ(*v + Fp::one(), Fp::zero());
}

TEST(Fp, satisfies_the_field_laws) {
    std::mt19937_64 rng(1);
    Limbs p_minus_1 = kP;
    p_minus_1[0] -= 1;
    for (int i = 0; i < 200; ++i) {
        const Fp a = random_fp(rng), b = random_fp(rng), c = random_fp(rng);
        EXPECT_EQ(a * (b + c), a * b + a * c);
        EXPECT_EQ((a + b).square(), a.square() + (a * b).dbl() + b.square());
        EXPECT_EQ(a - b + b, a);
        // Random Montgomery values are odd about half the time, so both branches of halve get
        // covered.
        EXPECT_EQ(a.halve().dbl(), a);
        EXPECT_EQ(a * a.inverse(), Fp::one());
        EXPECT_EQ(a.pow(p_minus_1), Fp::one());  // Fermat: pins the multiplication
    }
    EXPECT_EQ(Fp::zero().inverse(), Fp::zero());
    // Small products check that from_canonical and Montgomery multiplication agree with plain
    // integers.
    EXPECT_EQ(Fp::from_u64(6) * Fp::from_u64(7), Fp::from_u64(42));
}

TEST(Fp, square_roots_exist_exactly_for_residues) {
    std::mt19937_64 rng(2);
    int none = 0;
    for (int i = 0; i < 200; ++i) {
        const Fp a = random_fp(rng);
        const auto r = a.square().sqrt();
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->square(), a.square());
        // -1 is a non-residue (p = 3 mod 4): exactly one of a^2 and -a^2 has a root.
        if (!(-a.square()).sqrt()) ++none;
    }
    // A random element is zero only with negligible chance, so every -a^2 is expected to lack a
    // root.
    EXPECT_EQ(none, 200);
    EXPECT_EQ(Fp::zero().sqrt(), Fp::zero());
}

TEST(Fp, larger_root_compares_with_the_negation) {
    EXPECT_FALSE(Fp::zero().is_larger_than_negation());
    EXPECT_FALSE(Fp::one().is_larger_than_negation());
    EXPECT_TRUE((-Fp::one()).is_larger_than_negation());
    std::mt19937_64 rng(3);
    for (int i = 0; i < 50; ++i) {
        const Fp a = random_fp(rng);
        if (a.is_zero()) continue;
        // a and -a sum to p, so for nonzero a exactly one of them exceeds (p-1)/2.
        EXPECT_NE(a.is_larger_than_negation(), (-a).is_larger_than_negation());
    }
}

TEST(Fp2, satisfies_the_field_laws) {
    std::mt19937_64 rng(4);
    const Fp2 u{Fp::zero(), Fp::one()};
    // u^2 = -1 pins the reduction polynomial used by multiplication.
    EXPECT_EQ(u.square(), -Fp2::one());
    for (int i = 0; i < 200; ++i) {
        const Fp2 a = random_fp2(rng), b = random_fp2(rng), c = random_fp2(rng);
        EXPECT_EQ(a * (b + c), a * b + a * c);
        EXPECT_EQ(a.square(), a * a);
        EXPECT_EQ(a * a.inverse(), Fp2::one());
        // Conjugation is the Frobenius map, so it must be multiplicative.
        EXPECT_EQ((a * b).conjugate(), a.conjugate() * b.conjugate());
    }
}

TEST(Fp2, square_roots_of_squares_and_none_for_non_residues) {
    std::mt19937_64 rng(5);
    int non_residues = 0;
    for (int i = 0; i < 300; ++i) {
        Fp2 a = random_fp2(rng);
        if (i % 10 == 0) a.c1 = Fp::zero();  // the real-only branch, residue or not in Fp
        const auto r = a.square().sqrt();
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->square(), a.square());
        // Every real element has a root through c0 or -c0, so non-residues come only from the 270
        // draws with a nonzero imaginary part, about half of them.
        const auto direct = a.sqrt();
        if (direct) {
            EXPECT_EQ(direct->square(), a);
        } else {
            ++non_residues;
        }
    }
    EXPECT_GT(non_residues, 100);  // about half of all elements
    const Fp2 imaginary_one{Fp::zero(), Fp::one()};
    // u itself takes the norm path, with n = 1.
    const auto r = imaginary_one.sqrt();
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->square(), imaginary_one);
}

TEST(Fp2, larger_root_compares_imaginary_parts_first) {
    const Fp2 big_real_small_imaginary{-Fp::one(), Fp::one()};
    // The imaginary part 1 decides, so the large real part is ignored; the negation has imaginary
    // part -1 and is larger.
    EXPECT_FALSE(big_real_small_imaginary.is_larger_than_negation());
    EXPECT_TRUE((-big_real_small_imaginary).is_larger_than_negation());
    const Fp2 real_only{-Fp::one(), Fp::zero()};
    EXPECT_TRUE(real_only.is_larger_than_negation());
}

}  // namespace
}  // namespace zelora_bn254
