/*
 * Converts base-field elements to and from little-endian bytes, and builds halving,
 * exponentiation, inversion, square roots and the root-sign test on the header's Montgomery
 * arithmetic.
 */
#include "curves/bn254/fp.hpp"

namespace zelora_bn254 {
namespace {

// (p - 1)/2, p - 2 and (p + 1)/4.
constexpr Limbs kHalfModulus = {0x9e10460b6c3e7ea3, 0xcbc0b548b438e546, 0xdc2822db40c0ac2e,
                                0x183227397098d014};
constexpr Limbs kModulusMinus2 = {0x3c208c16d87cfd45, 0x97816a916871ca8d, 0xb85045b68181585d,
                                  0x30644e72e131a029};
constexpr Limbs kSqrtExponent = {0x4f082305b61f3f52, 0x65e05aa45a1c72a3, 0x6e14116da0605617,
                                 0x0c19139cb84c680a};

}  // namespace

std::optional<Fp> Fp::from_le_bytes(std::span<const uint8_t, 32> bytes) {
    Limbs v{};
    // Byte i fills bits 8·(i%8) of limb i/8, so byte 9 lands in bits 8–15 of limb 1. Refusing p
    // and above keeps one encoding per element.
    for (size_t i = 0; i < 32; ++i) v[i / 8] |= static_cast<uint64_t>(bytes[i]) << (8 * (i % 8));
    if (!detail::less_than_modulus(v)) return std::nullopt;
    return from_canonical(v);
}

void Fp::to_le_bytes(std::span<uint8_t, 32> out) const {
    const Limbs v = canonical();
    for (size_t i = 0; i < 32; ++i) out[i] = static_cast<uint8_t>(v[i / 8] >> (8 * (i % 8)));
}

Fp Fp::halve() const {
    Limbs v = m_;
    uint64_t top = 0;
    // Halving is linear, so halving the Montgomery value halves the element. An odd value first
    // gets p added to make it even, and (m + p)/2 stays below p.
    if (v[0] & 1) top = detail::add_carry(v, detail::kModulus, v);
    for (size_t i = 0; i < 3; ++i) v[i] = (v[i] >> 1) | (v[i + 1] << 63);
    v[3] = (v[3] >> 1) | (top << 63);
    return Fp(v);
}

Fp Fp::pow(const Limbs& e) const {
    // Fixed 4-bit windows, most significant first.
    std::array<Fp, 16> table;
    table[0] = one();
    table[1] = *this;
    for (size_t i = 2; i < 16; ++i) table[i] = table[i - 1] * *this;
    Fp acc = one();
    bool started = false;
    // For e = 0x23, nibble 2 sets acc = a^2. The next window squares four times to a^32 and
    // multiplies by a^3, giving a^35. Leading zero nibbles are skipped, and e = 0 returns one.
    for (size_t w = 64; w-- > 0;) {
        const unsigned nibble = static_cast<unsigned>(e[w / 16] >> (4 * (w % 16))) & 0xf;
        if (started) acc = acc.square().square().square().square();
        if (nibble != 0) {
            acc = started ? acc * table[nibble] : table[nibble];
            started = true;
        }
    }
    return acc;
}

Fp Fp::inverse() const { return pow(kModulusMinus2); }

std::optional<Fp> Fp::sqrt() const {
    // p = 3 mod 4: a^((p+1)/4) is a root whenever one exists.
    const Fp r = pow(kSqrtExponent);
    // For a non-residue the power yields a root of -a instead, so this check rejects it. Zero
    // yields zero.
    if (r.square() != *this) return std::nullopt;
    return r;
}

bool Fp::is_larger_than_negation() const {
    const Limbs v = canonical();
    for (size_t i = 4; i-- > 0;) {
        // Limbs are compared most significant first, and a value equal to (p-1)/2 counts as not
        // larger.
        if (v[i] != kHalfModulus[i]) return v[i] > kHalfModulus[i];
    }
    return false;
}

}  // namespace zelora_bn254
