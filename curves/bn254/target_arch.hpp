#pragma once
// Byte-level G1 addition over big-endian points (EIP-196 form: x then y, 32 bytes each; the
// identity as all zero bytes), and the byte-order function between that form and this library's
// little-endian one.

#include <algorithm>
#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace zelora_bn254 {

//! A G1 point with little-endian coordinates (this library's byte order).
struct PodG1 {
    std::array<uint8_t, 64> bytes{};
    bool operator==(const PodG1&) const = default;
};

//! The input was too long, a point could not be read or failed validation, or the sum could not
//! be written; the causes are not told apart.
struct AdditionError {
    //! "AdditionError"
    [[nodiscard]] std::string debug() const;
    bool operator==(const AdditionError&) const = default;
};

namespace target_arch {

//! Every consecutive 32-byte chunk reversed (a shorter last chunk too).
std::vector<uint8_t> convert_endianness_64(std::span<const uint8_t> bytes);

//! The same on a fixed-size array, without allocating.
template <size_t N>
std::array<uint8_t, N> convert_endianness_64(const std::array<uint8_t, N>& bytes) {
    std::array<uint8_t, N> out = bytes;
    for (size_t at = 0; at < N; at += 32) {
        std::reverse(out.begin() + static_cast<std::ptrdiff_t>(at),
                     out.begin() + static_cast<std::ptrdiff_t>(std::min(at + 32, N)));
    }
    return out;
}

//! The sum of two G1 points given as at most 128 bytes (missing bytes are zero, i.e. identities).
[[nodiscard]] std::expected<std::array<uint8_t, 64>, AdditionError> alt_bn128_addition(
    std::span<const uint8_t> input);

}  // namespace target_arch
}  // namespace zelora_bn254
