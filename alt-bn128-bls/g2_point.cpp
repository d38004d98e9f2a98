#include "alt-bn128-bls/g2_point.hpp"

#include <algorithm>

#include "curves/bn254/compression.hpp"
#include "curves/bn254/curve.hpp"

namespace zelora_alt_bn128_bls::g2_point {

using namespace zelora_bn254::compression::target_arch;

namespace {

// Compresses without validation, then reads the compressed form back with full validation: the
// operand becomes the point rebuilt from its x and root flag. 128 zero bytes compress to 64 zero
// bytes, read as x = 0, which is not a point of the subgroup.
std::optional<zelora_bn254::G2Affine> validated_operand(const G2Point& point) {
    auto compressed = alt_bn128_g2_compress(point.bytes);
    if (!compressed) return std::nullopt;
    std::array<uint8_t, 64> le = *compressed;
    std::reverse(le.begin(), le.end());
    return zelora_bn254::read_g2_compressed(le, zelora_bn254::Validation::Full);
}

}  // namespace

std::expected<G2Point, PointConversionError> G2Point::try_from(const G2CompressedPoint& compressed) {
    auto out = alt_bn128_g2_decompress(compressed.bytes);
    if (!out) return std::unexpected(PointConversionError::G2Decompression);
    return G2Point{*out};
}

std::optional<G2Point> G2Point::checked_add(const G2Point& a, const G2Point& b) {
    const auto pa = validated_operand(a);
    if (!pa) return std::nullopt;
    const auto pb = validated_operand(b);
    if (!pb) return std::nullopt;
    const auto sum = zelora_bn254::G2Jacobian::from_affine(*pa).add_mixed(*pb).to_affine();
    // The library's compressed form (infinity as its flag), big-endian, then decompressed: the
    // identity comes back as 128 zero bytes.
    std::array<uint8_t, 64> compressed = zelora_bn254::write_g2_compressed(sum);
    std::reverse(compressed.begin(), compressed.end());
    auto out = alt_bn128_g2_decompress(compressed);
    if (!out) return std::nullopt;
    return G2Point{*out};
}

std::expected<G2CompressedPoint, PointConversionError> G2CompressedPoint::try_from(const G2Point& point) {
    auto out = alt_bn128_g2_compress(point.bytes);
    if (!out) return std::unexpected(PointConversionError::G2Compression);
    return G2CompressedPoint{*out};
}

}  // namespace zelora_alt_bn128_bls::g2_point
