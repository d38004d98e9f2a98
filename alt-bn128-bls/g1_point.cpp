#include "alt-bn128-bls/g1_point.hpp"

#include <algorithm>

#include "curves/bn254/compression.hpp"
#include "curves/bn254/target_arch.hpp"
#include "sdk/base/stop.hpp"

namespace zelora_alt_bn128_bls::g1_point {

using namespace zelora_bn254::compression::target_arch;

std::expected<G1Point, PointConversionError> G1Point::try_from(const G1CompressedPoint& compressed) {
    auto out = alt_bn128_g1_decompress(compressed.bytes);
    if (!out) return std::unexpected(PointConversionError::G1Decompression);
    return G1Point{*out};
}

std::optional<G1Point> G1Point::checked_add(const G1Point& a, const G1Point& b) {
    std::array<uint8_t, 128> input{};
    std::copy(a.bytes.begin(), a.bytes.end(), input.begin());
    std::copy(b.bytes.begin(), b.bytes.end(), input.begin() + 64);
    auto sum = zelora_bn254::target_arch::alt_bn128_addition(input);
    if (!sum) return std::nullopt;
    return G1Point{*sum};
}

G1Point operator+(const G1Point& a, const G1Point& b) {
    auto sum = G1Point::checked_add(a, b);
    VELKOR_ASSERT(sum.has_value(), "G1 addition of points that are not on the curve");
    return *sum;
}

std::expected<G1CompressedPoint, PointConversionError> G1CompressedPoint::try_from(const G1Point& point) {
    auto out = alt_bn128_g1_compress(point.bytes);
    if (!out) return std::unexpected(PointConversionError::G1Compression);
    return G1CompressedPoint{*out};
}

}  // namespace zelora_alt_bn128_bls::g1_point
