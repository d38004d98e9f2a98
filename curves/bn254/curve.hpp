#pragma once
// The two BN254 groups in affine and Jacobian coordinates, and the point serialisation of this
// library.
//
// G1: y^2 = x^3 + 3 over Fp; every curve point is in the prime-order group.
// G2: y^2 = x^3 + 3/(9 + u) over Fp2 (the twist); the prime-order subgroup is a small part of it.
//
// Library serialisation (little-endian; an Fp2 element is c0 then c1, 32 bytes each), with two flag
// bits in the top byte of the last coordinate written: 0x80 "y is the larger root", 0x40 "point at
// infinity", both together invalid.
//   G1 uncompressed: x (32) y (32), flags in byte 63      G1 compressed: x (32), flags in byte 31
//   G2 uncompressed: x (64) y (64), flags in byte 127     G2 compressed: x (64), flags in byte 63
// Reading without validation checks only the coordinates (each below p) and the flags; reading with
// validation also requires the point to be on the curve and in the prime-order group.

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "curves/bn254/fp.hpp"
#include "curves/bn254/fp2.hpp"

namespace zelora_bn254 {

template <class F>
struct Affine {
    F x;
    F y;
    bool infinity = false;

    static constexpr Affine identity() { return {F::zero(), F::zero(), true}; }
    constexpr Affine negate() const { return infinity ? *this : Affine{x, -y, false}; }
    bool operator==(const Affine&) const = default;
};

// Jacobian coordinates: (X, Y, Z) stands for (X/Z^2, Y/Z^3); Z = 0 is the identity.
template <class F>
struct Jacobian {
    F x = F::one();
    F y = F::one();
    F z = F::zero();

    static constexpr Jacobian identity() { return {}; }
    static constexpr Jacobian from_affine(const Affine<F>& p) {
        return p.infinity ? identity() : Jacobian{p.x, p.y, F::one()};
    }
    constexpr bool is_identity() const { return z.is_zero(); }
    constexpr Jacobian negate() const { return {x, -y, z}; }

    // a = 0 doubling (dbl-2009-l).
    constexpr Jacobian dbl() const {
        if (is_identity()) return *this;
        const F a = x.square();
        const F b = y.square();
        const F c = b.square();
        const F d = ((x + b).square() - a - c).dbl();
        const F e = a.dbl() + a;
        const F f = e.square();
        const F x3 = f - d.dbl();
        const F c8 = c.dbl().dbl().dbl();
        return {x3, e * (d - x3) - c8, (y * z).dbl()};
    }

    // Jacobian plus affine (madd-2007-bl), with the equal and opposite cases handled.
    constexpr Jacobian add_mixed(const Affine<F>& q) const {
        if (q.infinity) return *this;
        if (is_identity()) return from_affine(q);
        const F z1z1 = z.square();
        const F u2 = q.x * z1z1;
        const F s2 = q.y * z * z1z1;
        const F h = u2 - x;
        const F r = (s2 - y).dbl();
        if (h.is_zero()) return r.is_zero() ? dbl() : identity();
        const F hh = h.square();
        const F i = hh.dbl().dbl();
        const F j = h * i;
        const F v = x * i;
        const F x3 = r.square() - j - v.dbl();
        return {x3, r * (v - x3) - (y * j).dbl(), (z + h).square() - z1z1 - hh};
    }

    // Jacobian plus Jacobian (add-2007-bl), with the equal and opposite cases handled.
    constexpr Jacobian add(const Jacobian& q) const {
        if (q.is_identity()) return *this;
        if (is_identity()) return q;
        const F z1z1 = z.square();
        const F z2z2 = q.z.square();
        const F u1 = x * z2z2;
        const F u2 = q.x * z1z1;
        const F s1 = y * q.z * z2z2;
        const F s2 = q.y * z * z1z1;
        const F h = u2 - u1;
        const F r = (s2 - s1).dbl();
        if (h.is_zero()) return r.is_zero() ? dbl() : identity();
        const F i = h.dbl().square();
        const F j = h * i;
        const F v = u1 * i;
        const F x3 = r.square() - j - v.dbl();
        return {x3, r * (v - x3) - (s1 * j).dbl(), ((z + q.z).square() - z1z1 - z2z2) * h};
    }

    //! Same point, compared without normalising.
    constexpr bool equals(const Jacobian& q) const {
        if (is_identity() || q.is_identity()) return is_identity() && q.is_identity();
        const F z1z1 = z.square();
        const F z2z2 = q.z.square();
        if (x * z2z2 != q.x * z1z1) return false;
        return y * q.z * z2z2 == q.y * z * z1z1;
    }

    Affine<F> to_affine() const {
        if (is_identity()) return Affine<F>::identity();
        const F zi = z.inverse();
        const F zi2 = zi.square();
        return {x * zi2, y * zi2 * zi, false};
    }
};

using G1Affine = Affine<Fp>;
using G1Jacobian = Jacobian<Fp>;
using G2Affine = Affine<Fp2>;
using G2Jacobian = Jacobian<Fp2>;

bool is_on_curve(const G1Affine& p);
bool is_on_curve(const G2Affine& p);
//! Membership in the prime-order subgroup of the twist (the identity included).
bool is_in_subgroup(const G2Affine& p);
//! The untwist-Frobenius-twist endomorphism of the twist.
G2Jacobian psi(const G2Jacobian& p);
//! [k]P by double-and-add, for any 256-bit scalar.
G2Jacobian mul(const G2Affine& p, const Limbs& k);
G1Jacobian mul(const G1Affine& p, const Limbs& k);

enum class Validation { None, Full };

std::optional<G1Affine> read_g1_uncompressed(std::span<const uint8_t, 64> le, Validation v);
//! A point rebuilt from x is always on G1, and all of G1 is the prime-order group: nothing to validate.
std::optional<G1Affine> read_g1_compressed(std::span<const uint8_t, 32> le);
//! Without validation only: nothing reads an uncompressed G2 point to use it as a group element.
std::optional<G2Affine> read_g2_uncompressed(std::span<const uint8_t, 128> le);
std::optional<G2Affine> read_g2_compressed(std::span<const uint8_t, 64> le, Validation v);

//! x and y with no flags; the identity as zero bytes.
std::array<uint8_t, 64> write_g1_uncompressed(const G1Affine& p);
std::array<uint8_t, 128> write_g2_uncompressed(const G2Affine& p);
//! x with the root flag; the identity as x = 0 with the infinity flag.
std::array<uint8_t, 32> write_g1_compressed(const G1Affine& p);
std::array<uint8_t, 64> write_g2_compressed(const G2Affine& p);

}  // namespace zelora_bn254
