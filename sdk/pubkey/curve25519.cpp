// The on-curve test of program-address derivation: arithmetic modulo p = 2^255 - 19 on five limbs
// of 51 bits, and Euler's criterion for the square test.

#include <endian.h>

#include <array>
#include <cstdint>
#include <cstring>

#include "sdk/pubkey/pubkey.hpp"

namespace zelora_pubkey {
namespace {

__extension__ typedef unsigned __int128 u128;

constexpr uint64_t kMask51 = (uint64_t{1} << 51) - 1;

// A field element; limbs stay below 2^52 between operations.
struct Fe {
    std::array<uint64_t, 5> v;
};

constexpr Fe kOne{{1, 0, 0, 0, 0}};
// d = -121665/121666 mod p.
constexpr Fe kD{{929955233495203, 466365720129213, 1662059464998953, 2033849074728123, 1442794654840575}};

uint64_t load64(const uint8_t* p) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    return le64toh(w);
}

// Bit 255 is dropped; a value of p or more is kept as it is (it is reduced by the arithmetic).
Fe from_bytes(std::span<const uint8_t, 32> s) {
    const uint64_t w0 = load64(s.data()), w1 = load64(s.data() + 8), w2 = load64(s.data() + 16),
                   w3 = load64(s.data() + 24);
    return Fe{{w0 & kMask51, ((w0 >> 51) | (w1 << 13)) & kMask51, ((w1 >> 38) | (w2 << 26)) & kMask51,
               ((w2 >> 25) | (w3 << 39)) & kMask51, (w3 >> 12) & kMask51}};
}

Fe carry(std::array<u128, 5> t) {
    for (int i = 0; i < 4; ++i) {
        t[i + 1] += t[i] >> 51;
        t[i] &= kMask51;
    }
    t[0] += (t[4] >> 51) * 19;
    t[4] &= kMask51;
    t[1] += t[0] >> 51;
    t[0] &= kMask51;
    return Fe{{static_cast<uint64_t>(t[0]), static_cast<uint64_t>(t[1]), static_cast<uint64_t>(t[2]),
               static_cast<uint64_t>(t[3]), static_cast<uint64_t>(t[4])}};
}

Fe add(const Fe& f, const Fe& g) {
    std::array<u128, 5> t;
    for (int i = 0; i < 5; ++i) t[i] = u128{f.v[i]} + g.v[i];
    return carry(t);
}

// f - g + 4p, so that no limb goes below zero.
Fe sub(const Fe& f, const Fe& g) {
    constexpr uint64_t k4p0 = 4 * ((uint64_t{1} << 51) - 19), k4p = 4 * ((uint64_t{1} << 51) - 1);
    std::array<u128, 5> t;
    t[0] = u128{f.v[0]} + k4p0 - g.v[0];
    for (int i = 1; i < 5; ++i) t[i] = u128{f.v[i]} + k4p - g.v[i];
    return carry(t);
}

Fe mul(const Fe& f, const Fe& g) {
    const auto& a = f.v;
    const auto& b = g.v;
    const uint64_t b1 = b[1] * 19, b2 = b[2] * 19, b3 = b[3] * 19, b4 = b[4] * 19;
    auto m = [](uint64_t x, uint64_t y) { return u128{x} * y; };
    return carry({m(a[0], b[0]) + m(a[1], b4) + m(a[2], b3) + m(a[3], b2) + m(a[4], b1),
                  m(a[0], b[1]) + m(a[1], b[0]) + m(a[2], b4) + m(a[3], b3) + m(a[4], b2),
                  m(a[0], b[2]) + m(a[1], b[1]) + m(a[2], b[0]) + m(a[3], b4) + m(a[4], b3),
                  m(a[0], b[3]) + m(a[1], b[2]) + m(a[2], b[1]) + m(a[3], b[0]) + m(a[4], b4),
                  m(a[0], b[4]) + m(a[1], b[3]) + m(a[2], b[2]) + m(a[3], b[1]) + m(a[4], b[0])});
}

Fe sq(const Fe& f) {
    const auto& a = f.v;
    const uint64_t d0 = 2 * a[0], d1 = 2 * a[1], d2 = 2 * a[2], d3 = 2 * a[3];
    const uint64_t a3_19 = 19 * a[3], a4_19 = 19 * a[4];
    auto m = [](uint64_t x, uint64_t y) { return u128{x} * y; };
    return carry({m(a[0], a[0]) + m(d1, a4_19) + m(d2, a3_19), m(d0, a[1]) + m(d2, a4_19) + m(a[3], a3_19),
                  m(d0, a[2]) + m(a[1], a[1]) + m(d3, a4_19), m(d0, a[3]) + m(d1, a[2]) + m(a[4], a4_19),
                  m(d0, a[4]) + m(d1, a[3]) + m(a[2], a[2])});
}

Fe sq_n(Fe f, int n) {
    for (int i = 0; i < n; ++i) f = sq(f);
    return f;
}

// The unique representative below p.
Fe freeze(const Fe& f) {
    Fe h = carry({f.v[0], f.v[1], f.v[2], f.v[3], f.v[4]});
    h = carry({h.v[0], h.v[1], h.v[2], h.v[3], h.v[4]});
    // q = 1 exactly when h >= p, i.e. when h + 19 reaches 2^255.
    uint64_t q = (h.v[0] + 19) >> 51;
    for (int i = 1; i < 5; ++i) q = (h.v[i] + q) >> 51;
    h.v[0] += 19 * q;
    for (int i = 0; i < 4; ++i) {
        h.v[i + 1] += h.v[i] >> 51;
        h.v[i] &= kMask51;
    }
    h.v[4] &= kMask51;
    return h;
}

// z^((p-1)/2) = z^(2^254 - 10): 0 for zero, 1 for a non-zero square, p - 1 otherwise.
Fe legendre(const Fe& z) {
    const Fe z2 = sq(z);
    const Fe z9 = mul(sq_n(z2, 2), z);
    const Fe z11 = mul(z9, z2);
    const Fe z_5 = mul(sq(z11), z9);                // 2^5 - 1
    const Fe z_10 = mul(sq_n(z_5, 5), z_5);         // 2^10 - 1
    const Fe z_20 = mul(sq_n(z_10, 10), z_10);      // 2^20 - 1
    const Fe z_40 = mul(sq_n(z_20, 20), z_20);      // 2^40 - 1
    const Fe z_50 = mul(sq_n(z_40, 10), z_10);      // 2^50 - 1
    const Fe z_100 = mul(sq_n(z_50, 50), z_50);     // 2^100 - 1
    const Fe z_200 = mul(sq_n(z_100, 100), z_100);  // 2^200 - 1
    const Fe z_250 = mul(sq_n(z_200, 50), z_50);    // 2^250 - 1
    const Fe z6 = mul(sq(z2), z2);
    return mul(sq_n(z_250, 4), z6);  // 2^254 - 16 + 6
}

}  // namespace

bool bytes_are_curve_point(std::span<const uint8_t, 32> bytes) {
    // x^2 = (y^2 - 1) / (d y^2 + 1). The denominator is never zero (-1/d is not a square), so the
    // ratio is a square exactly when the product u v is.
    const Fe y = from_bytes(bytes);
    const Fe y2 = sq(y);
    const Fe u = sub(y2, kOne);
    const Fe v = add(mul(kD, y2), kOne);
    const Fe r = freeze(legendre(mul(u, v)));
    const bool zero = r.v == std::array<uint64_t, 5>{0, 0, 0, 0, 0};
    const bool one = r.v == kOne.v;
    return zero || one;
}

}  // namespace zelora_pubkey
