#pragma once
// The BN254 base field: integers modulo
//   p = 0x30644e72e131a029b85045b68181585d97816a916871ca8d3c208c16d87cfd47 (254 bits).
// An element is four 64-bit limbs, least significant first, in Montgomery form (a·2^256 mod p).
// Every operation works on values on the stack; nothing allocates. Points handled here are public
// (keys and signatures), so the code branches on values freely.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#if defined(__x86_64__)
#include <x86intrin.h>
#endif

namespace zelora_bn254 {

using Limbs = std::array<uint64_t, 4>;

namespace detail {
__extension__ typedef unsigned __int128 u128;

inline constexpr Limbs kModulus = {0x3c208c16d87cfd47, 0x97816a916871ca8d, 0xb85045b68181585d,
                                   0x30644e72e131a029};
// -p^-1 mod 2^64
inline constexpr uint64_t kMontInv = 0x87d20782e4866389;
// 2^256 mod p and 2^512 mod p
inline constexpr Limbs kR = {0xd35d438dc58f0d9d, 0x0a78eb28f5c70b3d, 0x666ea36f7879462c, 0x0e0a77c19a07df2f};
inline constexpr Limbs kR2 = {0xf32cfc5b538afa89, 0xb5e71911d44501fb, 0x47ab1eff0a417ff6, 0x06d89f71cab8351f};

//! a - b over 256 bits; returns the borrow.
constexpr uint64_t sub_borrow(const Limbs& a, const Limbs& b, Limbs& out) {
#if defined(__x86_64__)
    if
        !consteval {
            unsigned long long r0, r1, r2, r3;
            unsigned char c = _subborrow_u64(0, a[0], b[0], &r0);
            c = _subborrow_u64(c, a[1], b[1], &r1);
            c = _subborrow_u64(c, a[2], b[2], &r2);
            c = _subborrow_u64(c, a[3], b[3], &r3);
            out = {r0, r1, r2, r3};
            return c;
        }
#endif
    uint64_t borrow = 0;
    for (size_t i = 0; i < 4; ++i) {
        u128 d = static_cast<u128>(a[i]) - b[i] - borrow;
        out[i] = static_cast<uint64_t>(d);
        borrow = static_cast<uint64_t>(d >> 64) & 1;
    }
    return borrow;
}

//! a + b over 256 bits; returns the carry.
constexpr uint64_t add_carry(const Limbs& a, const Limbs& b, Limbs& out) {
#if defined(__x86_64__)
    if
        !consteval {
            unsigned long long r0, r1, r2, r3;
            unsigned char c = _addcarry_u64(0, a[0], b[0], &r0);
            c = _addcarry_u64(c, a[1], b[1], &r1);
            c = _addcarry_u64(c, a[2], b[2], &r2);
            c = _addcarry_u64(c, a[3], b[3], &r3);
            out = {r0, r1, r2, r3};
            return c;
        }
#endif
    uint64_t carry = 0;
    for (size_t i = 0; i < 4; ++i) {
        u128 s = static_cast<u128>(a[i]) + b[i] + carry;
        out[i] = static_cast<uint64_t>(s);
        carry = static_cast<uint64_t>(s >> 64);
    }
    return carry;
}

//! a when mask is all ones, b when it is zero; without a branch (the choice is data-dependent and
//! would be mispredicted half the time).
constexpr Limbs select(uint64_t mask, const Limbs& a, const Limbs& b) {
    return {(a[0] & mask) | (b[0] & ~mask), (a[1] & mask) | (b[1] & ~mask), (a[2] & mask) | (b[2] & ~mask),
            (a[3] & mask) | (b[3] & ~mask)};
}

//! Reduces a value below 2p to below p.
constexpr Limbs reduce_once(const Limbs& a) {
    Limbs t{};
    const uint64_t borrow = sub_borrow(a, kModulus, t);
    return select(0 - borrow, a, t);
}

constexpr bool less_than_modulus(const Limbs& a) {
    Limbs t{};
    return sub_borrow(a, kModulus, t) != 0;
}

// Montgomery product a·b·2^-256 mod p, operand-scanning (CIOS). The top limb of p is below 2^62,
// so the running value never needs a fifth limb.
constexpr Limbs mont_mul(const Limbs& a, const Limbs& b) {
    uint64_t t0 = 0, t1 = 0, t2 = 0, t3 = 0;
    for (size_t i = 0; i < 4; ++i) {
        const uint64_t ai = a[i];
        u128 v = static_cast<u128>(ai) * b[0] + t0;
        uint64_t c = static_cast<uint64_t>(v >> 64);
        const uint64_t lo = static_cast<uint64_t>(v);
        const uint64_t m = lo * kMontInv;
        u128 w = static_cast<u128>(m) * kModulus[0] + lo;
        uint64_t c2 = static_cast<uint64_t>(w >> 64);

        v = static_cast<u128>(ai) * b[1] + t1 + c;
        c = static_cast<uint64_t>(v >> 64);
        w = static_cast<u128>(m) * kModulus[1] + static_cast<uint64_t>(v) + c2;
        c2 = static_cast<uint64_t>(w >> 64);
        t0 = static_cast<uint64_t>(w);

        v = static_cast<u128>(ai) * b[2] + t2 + c;
        c = static_cast<uint64_t>(v >> 64);
        w = static_cast<u128>(m) * kModulus[2] + static_cast<uint64_t>(v) + c2;
        c2 = static_cast<uint64_t>(w >> 64);
        t1 = static_cast<uint64_t>(w);

        v = static_cast<u128>(ai) * b[3] + t3 + c;
        c = static_cast<uint64_t>(v >> 64);
        w = static_cast<u128>(m) * kModulus[3] + static_cast<uint64_t>(v) + c2;
        c2 = static_cast<uint64_t>(w >> 64);
        t2 = static_cast<uint64_t>(w);

        t3 = c + c2;
    }
    return reduce_once(Limbs{t0, t1, t2, t3});
}
}  // namespace detail

//! An element of the base field, kept in Montgomery form.
class Fp {
  public:
    constexpr Fp() = default;

    //! The element of the canonical integer `value` (below p; the caller checks).
    static constexpr Fp from_canonical(const Limbs& value) {
        return Fp(detail::mont_mul(value, detail::kR2));
    }
    static constexpr Fp from_u64(uint64_t v) { return from_canonical(Limbs{v, 0, 0, 0}); }
    static constexpr Fp zero() { return Fp(); }
    static constexpr Fp one() { return Fp(detail::kR); }

    //! Reads 32 little-endian bytes; none when the integer is p or more.
    static std::optional<Fp> from_le_bytes(std::span<const uint8_t, 32> bytes);
    //! The canonical integer as 32 little-endian bytes.
    void to_le_bytes(std::span<uint8_t, 32> out) const;

    //! The canonical integer (out of Montgomery form).
    constexpr Limbs canonical() const { return detail::mont_mul(m_, Limbs{1, 0, 0, 0}); }

    constexpr bool is_zero() const { return (m_[0] | m_[1] | m_[2] | m_[3]) == 0; }
    constexpr bool operator==(const Fp&) const = default;

    friend constexpr Fp operator+(const Fp& a, const Fp& b) {
        Limbs s{};
        detail::add_carry(a.m_, b.m_, s);  // below 2p < 2^255: no carry out
        return Fp(detail::reduce_once(s));
    }
    friend constexpr Fp operator-(const Fp& a, const Fp& b) {
        Limbs d{};
        const uint64_t mask = 0 - detail::sub_borrow(a.m_, b.m_, d);
        const Limbs p_or_zero = {detail::kModulus[0] & mask, detail::kModulus[1] & mask,
                                 detail::kModulus[2] & mask, detail::kModulus[3] & mask};
        detail::add_carry(d, p_or_zero, d);
        return Fp(d);
    }
    friend constexpr Fp operator-(const Fp& a) { return Fp() - a; }
    friend constexpr Fp operator*(const Fp& a, const Fp& b) { return Fp(detail::mont_mul(a.m_, b.m_)); }
    Fp& operator+=(const Fp& b) { return *this = *this + b; }
    Fp& operator-=(const Fp& b) { return *this = *this - b; }
    Fp& operator*=(const Fp& b) { return *this = *this * b; }

    constexpr Fp dbl() const { return *this + *this; }
    constexpr Fp square() const { return *this * *this; }
    //! a/2.
    Fp halve() const;
    //! a^-1 (Fermat); zero maps to zero.
    Fp inverse() const;
    //! a^e for an exponent given as little-endian limbs.
    Fp pow(const Limbs& e) const;
    //! One of the two square roots, or none for a non-residue.
    std::optional<Fp> sqrt() const;
    //! True when the canonical integer is above (p - 1)/2, i.e. larger than that of -a.
    bool is_larger_than_negation() const;

  private:
    constexpr explicit Fp(const Limbs& m) : m_(m) {}
    Limbs m_{};
};

}  // namespace zelora_bn254
