#pragma once
// Fixed-size G1 points in the big-endian forms of "curves/bn254/compression.hpp". They are plain
// bytes: validity is checked where a conversion or an addition reads them.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>

#include "alt-bn128-bls/point_conversion_error.hpp"

namespace zelora_alt_bn128_bls::g1_point {

struct G1CompressedPoint;

//! x then y, 32 big-endian bytes each; all zero for the identity.
struct G1Point {
    std::array<uint8_t, 64> bytes{};

    [[nodiscard]] static std::expected<G1Point, PointConversionError> try_from(
        const G1CompressedPoint& compressed);
    //! The sum; none when either operand is not a point of G1.
    static std::optional<G1Point> checked_add(const G1Point& a, const G1Point& b);
    //! The sum of points known to be valid (decompressed ones); stops the program otherwise.
    friend G1Point operator+(const G1Point& a, const G1Point& b);
    bool operator==(const G1Point&) const = default;
};

//! x with the root and infinity flags in byte 0; all zero for the identity.
struct G1CompressedPoint {
    std::array<uint8_t, 32> bytes{};

    [[nodiscard]] static std::expected<G1CompressedPoint, PointConversionError> try_from(
        const G1Point& point);
    bool operator==(const G1CompressedPoint&) const = default;
};

}  // namespace zelora_alt_bn128_bls::g1_point
