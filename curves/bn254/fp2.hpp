#pragma once
// The quadratic extension Fp2 = Fp[u]/(u^2 + 1): c0 + c1·u, c1 being the imaginary part.

#include <optional>

#include "curves/bn254/fp.hpp"

namespace zelora_bn254 {

struct Fp2 {
    Fp c0;
    Fp c1;

    static constexpr Fp2 zero() { return {}; }
    static constexpr Fp2 one() { return {Fp::one(), Fp::zero()}; }

    constexpr bool is_zero() const { return c0.is_zero() && c1.is_zero(); }
    constexpr bool operator==(const Fp2&) const = default;

    friend constexpr Fp2 operator+(const Fp2& a, const Fp2& b) { return {a.c0 + b.c0, a.c1 + b.c1}; }
    friend constexpr Fp2 operator-(const Fp2& a, const Fp2& b) { return {a.c0 - b.c0, a.c1 - b.c1}; }
    friend constexpr Fp2 operator-(const Fp2& a) { return {-a.c0, -a.c1}; }
    friend constexpr Fp2 operator*(const Fp2& a, const Fp2& b) {
        // Karatsuba: three base-field products.
        const Fp v0 = a.c0 * b.c0;
        const Fp v1 = a.c1 * b.c1;
        return {v0 - v1, (a.c0 + a.c1) * (b.c0 + b.c1) - v0 - v1};
    }
    friend constexpr Fp2 operator*(const Fp2& a, const Fp& b) { return {a.c0 * b, a.c1 * b}; }

    constexpr Fp2 dbl() const { return {c0.dbl(), c1.dbl()}; }
    constexpr Fp2 square() const {
        // (c0 + c1)(c0 - c1) + 2·c0·c1·u: two base-field products.
        const Fp t = c0 * c1;
        return {(c0 + c1) * (c0 - c1), t.dbl()};
    }
    constexpr Fp2 conjugate() const { return {c0, -c1}; }
    //! a^-1; zero maps to zero.
    Fp2 inverse() const;
    //! One of the two square roots, or none for a non-residue.
    std::optional<Fp2> sqrt() const;
    //! True when this is larger than its negation: imaginary parts compared first, then real parts.
    bool is_larger_than_negation() const;
};

}  // namespace zelora_bn254
