/*
 * Converts BN254 points between the big-endian uncompressed and compressed byte layouts by
 * reordering the input into the curve module's little-endian layout, reading it into a point,
 * writing the other form and reordering back. Every entry point checks the length first, then maps
 * an all-zero input straight to an all-zero output without reading it, so the identity never
 * reaches the curve code. A read failure becomes the error named for the group and direction of
 * the call, not for its exact cause.
 */
#include "curves/bn254/compression.hpp"

#include <algorithm>

#include "curves/bn254/curve.hpp"
#include "curves/bn254/target_arch.hpp"

namespace zelora_bn254::compression {

std::string debug(CompressionError e) {
    switch (e) {
        case CompressionError::WrongSize:
            return "WrongSize";
        case CompressionError::G1Decompression:
            return "G1Decompression";
        case CompressionError::G2Decompression:
            return "G2Decompression";
        case CompressionError::G1Compression:
            return "G1Compression";
        case CompressionError::G2Compression:
            return "G2Compression";
    }
    // Reached only for a value outside the five enumerators.
    return "CompressionError";
}

namespace target_arch {
namespace {

template <size_t N>
std::array<uint8_t, N> to_array(std::span<const uint8_t> bytes) {
    std::array<uint8_t, N> out{};
    std::copy_n(bytes.begin(), N, out.begin());
    return out;
}

template <size_t N>
bool all_zero(const std::array<uint8_t, N>& bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; });
}

// Reverses each 64-byte unit: big-endian (c1, c0) <-> little-endian (c0, c1).
template <size_t N>
std::array<uint8_t, N> reverse_fp2_units(std::array<uint8_t, N> bytes) {
    // One pass for a 64-byte compressed G2 point (x) and two for an uncompressed one (x, then y);
    // N must be a multiple of 64.
    for (size_t at = 0; at < N; at += 64) {
        std::reverse(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                     bytes.begin() + static_cast<std::ptrdiff_t>(at + 64));
    }
    return bytes;
}

}  // namespace

std::expected<std::array<uint8_t, 32>, CompressionError> alt_bn128_g1_compress(
    std::span<const uint8_t> bytes) {
    if (bytes.size() != 64) return std::unexpected(CompressionError::WrongSize);
    const auto be = to_array<64>(bytes);
    if (all_zero(be)) return std::array<uint8_t, 32>{};
    // Validation::None: the point is not checked against the curve equation, so any coordinates
    // that read with valid flags compress.
    const auto p =
        read_g1_uncompressed(zelora_bn254::target_arch::convert_endianness_64(be), Validation::None);
    if (!p) return std::unexpected(CompressionError::G1Compression);
    return zelora_bn254::target_arch::convert_endianness_64(write_g1_compressed(*p));
}

std::expected<std::array<uint8_t, 64>, CompressionError> alt_bn128_g1_decompress(
    std::span<const uint8_t> bytes) {
    if (bytes.size() != 32) return std::unexpected(CompressionError::WrongSize);
    const auto be = to_array<32>(bytes);
    if (all_zero(be)) return std::array<uint8_t, 64>{};
    // Fails when both flag bits are set, x does not read, or x^3 + 3 has no square root.
    const auto p = read_g1_compressed(zelora_bn254::target_arch::convert_endianness_64(be));
    if (!p) return std::unexpected(CompressionError::G1Decompression);
    return zelora_bn254::target_arch::convert_endianness_64(write_g1_uncompressed(*p));
}

std::expected<std::array<uint8_t, 64>, CompressionError> alt_bn128_g2_compress(
    std::span<const uint8_t> bytes) {
    if (bytes.size() != 128) return std::unexpected(CompressionError::WrongSize);
    const auto be = to_array<128>(bytes);
    if (all_zero(be)) return std::array<uint8_t, 64>{};
    // read_g2_uncompressed takes no validation setting and makes no curve check.
    const auto p = read_g2_uncompressed(reverse_fp2_units(be));
    if (!p) return std::unexpected(CompressionError::G2Compression);
    return reverse_fp2_units(write_g2_compressed(*p));
}

std::expected<std::array<uint8_t, 128>, CompressionError> alt_bn128_g2_decompress(
    std::span<const uint8_t> bytes) {
    if (bytes.size() != 64) return std::unexpected(CompressionError::WrongSize);
    const auto be = to_array<64>(bytes);
    if (all_zero(be)) return std::array<uint8_t, 128>{};
    // Validation::None skips the subgroup test, so points on the curve but outside the order-r
    // subgroup still decompress.
    const auto p = read_g2_compressed(reverse_fp2_units(be), Validation::None);
    if (!p) return std::unexpected(CompressionError::G2Decompression);
    return reverse_fp2_units(write_g2_uncompressed(*p));
}

}  // namespace target_arch
}  // namespace zelora_bn254::compression
