#pragma once
// Fixed-size G2 points in the big-endian forms of "curves/bn254/compression.hpp" (imaginary part
// first). They are plain bytes: validity is checked where a conversion or an addition reads them.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>

#include "alt-bn128-bls/point_conversion_error.hpp"

namespace zelora_alt_bn128_bls::g2_point {

struct G2CompressedPoint;

//! x.c1, x.c0, y.c1, y.c0, 32 big-endian bytes each; all zero for the identity.
struct G2Point {
    std::array<uint8_t, 128> bytes{};

    [[nodiscard]] static std::expected<G2Point, PointConversionError> try_from(
        const G2CompressedPoint& compressed);
    //! The sum; none unless both operands, rebuilt from their x and root flag, are in the
    //! prime-order subgroup. The all-zero identity is refused as an operand.
    static std::optional<G2Point> checked_add(const G2Point& a, const G2Point& b);
    bool operator==(const G2Point&) const = default;
};

//! x.c1, x.c0 with the root and infinity flags in byte 0; all zero for the identity.
struct G2CompressedPoint {
    std::array<uint8_t, 64> bytes{};

    [[nodiscard]] static std::expected<G2CompressedPoint, PointConversionError> try_from(
        const G2Point& point);
    bool operator==(const G2CompressedPoint&) const = default;
};

}  // namespace zelora_alt_bn128_bls::g2_point
