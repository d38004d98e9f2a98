#include "curves/bn254/fp2.hpp"

namespace zelora_bn254 {
namespace {

// (p - 3)/4
constexpr Limbs kInvSqrtExponent = {0x4f082305b61f3f51, 0x65e05aa45a1c72a3, 0x6e14116da0605617,
                                    0x0c19139cb84c680a};

}  // namespace

Fp2 Fp2::inverse() const {
    const Fp norm_inv = (c0.square() + c1.square()).inverse();
    return {c0 * norm_inv, -(c1 * norm_inv)};
}

// Square root through the norm (p = 3 mod 4). For a = a0 + a1·u with a1 != 0: a is a square exactly
// when n = a0^2 + a1^2 is a square in Fp; with s = sqrt(n) and t = (a0 + s)/2 (never zero),
// c = t^((p-3)/4) gives c^2·t = ±1. When t is a square the root is c·t + (a1·c/2)·u, otherwise
// (a1·c/2) - t·c·u. Two base-field exponentiations in all, no inversion.
std::optional<Fp2> Fp2::sqrt() const {
    if (c1.is_zero()) {
        if (auto r = c0.sqrt()) return Fp2{*r, Fp::zero()};
        // -1 is a non-residue, so -c0 is a residue: (r·u)^2 = -r^2.
        if (auto r = (-c0).sqrt()) return Fp2{Fp::zero(), *r};
        return std::nullopt;
    }
    const auto s = (c0.square() + c1.square()).sqrt();
    if (!s) return std::nullopt;
    const Fp t = (c0 + *s).halve();
    const Fp c = t.pow(kInvSqrtExponent);
    const Fp half_a1_c = (c1 * c).halve();
    const Fp tc = t * c;
    Fp2 root = (c * tc == Fp::one()) ? Fp2{tc, half_a1_c} : Fp2{half_a1_c, -tc};
    if (root.square() != *this) return std::nullopt;
    return root;
}

bool Fp2::is_larger_than_negation() const {
    if (!c1.is_zero()) return c1.is_larger_than_negation();
    return c0.is_larger_than_negation();
}

}  // namespace zelora_bn254
