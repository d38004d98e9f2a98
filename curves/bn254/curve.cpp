/*
 * Holds BN254 point encoding in a little-endian layout, curve and G2 subgroup tests, and
 * double-and-add scalar multiplication. Reads share two templates over the base field and its
 * quadratic extension: the uncompressed one takes x and then y whose top byte carries the flags,
 * the compressed one takes x with the flags and recovers y from the curve equation, letting the
 * flag pick the root. Writes emit all zeros for the identity in uncompressed form and set flag
 * bits in the last byte of compressed form. Validation is opt-in: only Full adds the on-curve
 * check for G1 uncompressed reads or the subgroup test for G2 compressed reads.
 */
#include "curves/bn254/curve.hpp"

#include <algorithm>

namespace zelora_bn254 {
namespace {

// b of the G1 curve y^2 = x^3 + 3, used by the on-curve test and to recover y in compressed reads.
constexpr Fp kG1B = Fp::from_u64(3);
// 3/(9 + u)
constexpr Fp2 kG2B = {
    Fp::from_canonical({0x3267e6dc24a138e5, 0xb5b4c5e559dbefa3, 0x81be18991be06ac3, 0x2b149d40ceb8aaae}),
    Fp::from_canonical({0xe4a2bd0685c315d2, 0xa74fa084e52d1852, 0xcd2cafadeed8fdf4, 0x009713b03af0fed4}),
};
// psi multiplies the conjugated x by (9 + u)^((p-1)/3) and the conjugated y by (9 + u)^((p-1)/2).
constexpr Fp2 kPsiX = {
    Fp::from_canonical({0x99e39557176f553d, 0xb78cc310c2c3330c, 0x4c0bec3cf559b143, 0x2fb347984f7911f7}),
    Fp::from_canonical({0x1665d51c640fcba2, 0x32ae2a1d0b7c9dce, 0x4ba4cc8bd75a0794, 0x16c9e55061ebae20}),
};
constexpr Fp2 kPsiY = {
    Fp::from_canonical({0xdc54014671a0135a, 0xdbaae0eda9c95998, 0xdc5ec698b6e2f9b9, 0x063cf305489af5dc}),
    Fp::from_canonical({0x82d37f632623b0e3, 0x21807dc98fa25bd2, 0x0704b5a7ec796f2b, 0x07c03cbcac41049a}),
};

// The curve seed x = 4965661367192848881 in non-adjacent form, least significant digit first.
constexpr uint64_t kSeed = 4965661367192848881ULL;
// A 63-bit value has at most 64 non-adjacent-form digits, so 65 slots leave room.
struct Naf {
    std::array<int8_t, 65> digits{};
    size_t length = 0;
};
constexpr Naf seed_naf() {
    Naf naf;
    uint64_t k = kSeed;  // below 2^63: k + 1 cannot overflow
    while (k != 0) {
        int8_t d = 0;
        if (k & 1) {
            // An odd k gets digit 1 when k % 4 is 1 and -1 when k % 4 is 3; either way k - d is
            // divisible by 4, so the next digit is 0. For k = 7: -1 (k becomes 8), then 0, 0, 1,
            // and -1 + 8 = 7.
            d = static_cast<int8_t>(2 - static_cast<int>(k & 3));
            k = d > 0 ? k - 1 : k + 1;
        }
        naf.digits[naf.length++] = d;
        k >>= 1;
    }
    return naf;
}
// Built at compile time, so mul_by_seed does no conversion at run time.
constexpr Naf kSeedNaf = seed_naf();

G2Jacobian mul_by_seed(const G2Affine& q) {
    const G2Affine neg = q.negate();
    G2Jacobian acc = G2Jacobian::identity();
    // Most significant digit first: double, then add q or its precomputed negation for a nonzero
    // digit.
    for (size_t i = kSeedNaf.length; i-- > 0;) {
        acc = acc.dbl();
        if (kSeedNaf.digits[i] > 0) acc = acc.add_mixed(q);
        if (kSeedNaf.digits[i] < 0) acc = acc.add_mixed(neg);
    }
    return acc;
}

template <class A, class J>
J mul_generic(const A& p, const Limbs& k) {
    J acc = J::identity();
    // Always 256 doublings whatever k is; k is four 64-bit limbs, least significant first, as the
    // bit / 64 index shows.
    for (size_t bit = 256; bit-- > 0;) {
        acc = acc.dbl();
        if ((k[bit / 64] >> (bit % 64)) & 1) acc = acc.add_mixed(p);
    }
    return acc;
}

enum class Flag { None, Larger, Infinity, Invalid };

// Reads and clears the two flag bits of a top byte.
Flag take_flag(uint8_t& top) {
    const uint8_t bits = top & 0xc0;
    // Clearing the bits lets the same byte then read as part of a coordinate.
    top &= 0x3f;
    switch (bits) {
        case 0x80:
            return Flag::Larger;
        case 0x40:
            return Flag::Infinity;
        case 0xc0:
            return Flag::Invalid;
        default:
            return Flag::None;
    }
}

std::optional<Fp> read_fp(std::span<const uint8_t> le) { return Fp::from_le_bytes(le.first<32>()); }

std::optional<Fp2> read_fp2(std::span<const uint8_t> le) {
    auto c0 = read_fp(le.first(32));
    // The real part c0 comes first in the little-endian layout, the imaginary part c1 second.
    auto c1 = read_fp(le.subspan(32, 32));
    if (!c0 || !c1) return std::nullopt;
    return Fp2{*c0, *c1};
}

void write_fp(const Fp& v, std::span<uint8_t> out) { v.to_le_bytes(out.first<32>()); }

void write_fp2(const Fp2& v, std::span<uint8_t> out) {
    write_fp(v.c0, out.first(32));
    write_fp(v.c1, out.subspan(32, 32));
}

uint8_t flag_bits(bool infinity, bool larger) {
    // Infinity wins, so both bits are never written together.
    if (infinity) return 0x40;
    return larger ? 0x80 : 0x00;
}

// Shared shape of both groups' uncompressed read: x, then y whose top byte carries the flags.
template <class F, size_t N, class ReadF>
std::optional<Affine<F>> read_uncompressed(std::span<const uint8_t, N> le, ReadF read_f) {
    constexpr size_t half = N / 2;
    std::array<uint8_t, half> y_bytes{};
    // y is copied because take_flag clears bits in place and the input span is read-only.
    std::copy_n(le.begin() + half, half, y_bytes.begin());
    // The flags sit in y's most significant byte, the last one: index 31 for G1, 63 for G2.
    const Flag flag = take_flag(y_bytes[half - 1]);
    auto x = read_f(le.first(half));
    auto y = read_f(std::span<const uint8_t>(y_bytes));
    // A coordinate that fails to read rejects the input even when the infinity flag is set; with
    // that flag, the read values are then discarded.
    if (!x || !y || flag == Flag::Invalid) return std::nullopt;
    if (flag == Flag::Infinity) return Affine<F>::identity();
    // No curve check here; read_g1_uncompressed adds one under Validation::Full.
    return Affine<F>{*x, *y, false};
}

template <class F, size_t N, class ReadF>
std::optional<Affine<F>> read_compressed(std::span<const uint8_t, N> le, ReadF read_f, const F& b) {
    std::array<uint8_t, N> x_bytes{};
    std::copy(le.begin(), le.end(), x_bytes.begin());
    // Flags sit in the last byte of x, index 31 for G1 and 63 for G2.
    const Flag flag = take_flag(x_bytes[N - 1]);
    auto x = read_f(std::span<const uint8_t>(x_bytes));
    if (!x || flag == Flag::Invalid) return std::nullopt;
    if (flag == Flag::Infinity) return Affine<F>::identity();
    // y^2 = x^3 + b; with no square root, x is not on the curve and the read fails.
    auto y = (x->square() * *x + b).sqrt();
    if (!y) return std::nullopt;
    // Negate when the root found is on the wrong side of the flag, e.g. a smaller root with the
    // 0x80 flag set.
    if (y->is_larger_than_negation() != (flag == Flag::Larger)) *y = -*y;
    return Affine<F>{*x, *y, false};
}

}  // namespace

// The identity counts as on the curve whatever its coordinates hold.
bool is_on_curve(const G1Affine& p) { return p.infinity || p.y.square() == p.x.square() * p.x + kG1B; }

bool is_on_curve(const G2Affine& p) { return p.infinity || p.y.square() == p.x.square() * p.x + kG2B; }

G2Jacobian psi(const G2Jacobian& p) {
    // z is only conjugated; x and y are also scaled by the constants above.
    return {p.x.conjugate() * kPsiX, p.y.conjugate() * kPsiY, p.z.conjugate()};
}

// Q is in the order-r subgroup exactly when [x+1]Q + psi([x]Q) + psi^2([x]Q) = psi^3([2x]Q), x the
// curve seed (Dai, Lin, Zhao, Zhou 2022, for BN curves): a 63-bit scalar instead of the 254-bit r.
bool is_in_subgroup(const G2Affine& q) {
    if (q.infinity) return true;
    // [x]Q is computed once and reused on both sides; the 2x term comes from doubling it.
    const G2Jacobian xq = mul_by_seed(q);
    const G2Jacobian psi_xq = psi(xq);
    const G2Jacobian lhs = xq.add_mixed(q).add(psi_xq).add(psi(psi_xq));
    const G2Jacobian rhs = psi(psi(psi(xq.dbl())));
    return lhs.equals(rhs);
}

G2Jacobian mul(const G2Affine& p, const Limbs& k) { return mul_generic<G2Affine, G2Jacobian>(p, k); }
G1Jacobian mul(const G1Affine& p, const Limbs& k) { return mul_generic<G1Affine, G1Jacobian>(p, k); }

std::optional<G1Affine> read_g1_uncompressed(std::span<const uint8_t, 64> le, Validation v) {
    auto p = read_uncompressed<Fp, 64>(le, read_fp);
    if (p && v == Validation::Full && !is_on_curve(*p)) return std::nullopt;
    return p;
}

std::optional<G1Affine> read_g1_compressed(std::span<const uint8_t, 32> le) {
    return read_compressed<Fp, 32>(le, read_fp, kG1B);
}

std::optional<G2Affine> read_g2_uncompressed(std::span<const uint8_t, 128> le) {
    return read_uncompressed<Fp2, 128>(le, read_fp2);
}

std::optional<G2Affine> read_g2_compressed(std::span<const uint8_t, 64> le, Validation v) {
    auto p = read_compressed<Fp2, 64>(le, read_fp2, kG2B);
    // A compressed read already satisfies the curve equation because y is built from it, so the
    // subgroup test is the one check Full adds.
    if (p && v == Validation::Full && !is_in_subgroup(*p)) return std::nullopt;
    return p;
}

std::array<uint8_t, 64> write_g1_uncompressed(const G1Affine& p) {
    std::array<uint8_t, 64> out{};
    // The identity is all zero bytes with no flag.
    if (p.infinity) return out;
    write_fp(p.x, std::span(out).first(32));
    write_fp(p.y, std::span(out).subspan(32));
    return out;
}

std::array<uint8_t, 128> write_g2_uncompressed(const G2Affine& p) {
    std::array<uint8_t, 128> out{};
    if (p.infinity) return out;
    write_fp2(p.x, std::span(out).first(64));
    write_fp2(p.y, std::span(out).subspan(64));
    return out;
}

std::array<uint8_t, 32> write_g1_compressed(const G1Affine& p) {
    std::array<uint8_t, 32> out{};
    if (!p.infinity) write_fp(p.x, out);
    // For the identity x stays zero and 0x40 is set; otherwise 0x80 marks the larger root. Byte 31
    // is the most significant byte of x.
    out[31] |= flag_bits(p.infinity, !p.infinity && p.y.is_larger_than_negation());
    return out;
}

std::array<uint8_t, 64> write_g2_compressed(const G2Affine& p) {
    std::array<uint8_t, 64> out{};
    if (!p.infinity) write_fp2(p.x, out);
    // Same scheme in byte 63, the most significant byte of x's imaginary part.
    out[63] |= flag_bits(p.infinity, !p.infinity && p.y.is_larger_than_negation());
    return out;
}

}  // namespace zelora_bn254
