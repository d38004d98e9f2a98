#pragma once
// Compressed BN254 points in big-endian form, and the conversions to and from the uncompressed form.
//
//   G1 uncompressed (64): x, y                 G1 compressed (32): x
//   G2 uncompressed (128): x.c1, x.c0, y.c1, y.c0   G2 compressed (64): x.c1, x.c0
// Every coordinate is a 32-byte big-endian integer below p. A compressed point carries two flags in
// byte 0: 0x80 when y is the larger of its two roots (G1: as integers; G2: imaginary parts first,
// then real parts), 0x40 for the point at infinity (read, never written); both set is invalid. The
// identity is written as all zero bytes. This is this library's little-endian form byte-reversed:
// per 32-byte coordinate for G1, per 64-byte extension element for G2.
//
// Decompression makes no subgroup test; compression does not check that the point is on the curve.

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>

namespace zelora_bn254::compression {

enum class CompressionError { WrongSize, G1Decompression, G2Decompression, G1Compression, G2Compression };

//! The variant name.
std::string debug(CompressionError e);

namespace target_arch {

//! 64 bytes to 32.
[[nodiscard]] std::expected<std::array<uint8_t, 32>, CompressionError> alt_bn128_g1_compress(
    std::span<const uint8_t> bytes);
//! 32 bytes to 64.
[[nodiscard]] std::expected<std::array<uint8_t, 64>, CompressionError> alt_bn128_g1_decompress(
    std::span<const uint8_t> bytes);
//! 128 bytes to 64.
[[nodiscard]] std::expected<std::array<uint8_t, 64>, CompressionError> alt_bn128_g2_compress(
    std::span<const uint8_t> bytes);
//! 64 bytes to 128.
[[nodiscard]] std::expected<std::array<uint8_t, 128>, CompressionError> alt_bn128_g2_decompress(
    std::span<const uint8_t> bytes);

}  // namespace target_arch
}  // namespace zelora_bn254::compression
