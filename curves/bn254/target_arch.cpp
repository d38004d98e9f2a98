/*
 * Adds two G1 points given in big-endian EIP-196 form. Each operand is byte-swapped into library
 * order, read with full validation, summed by a mixed Jacobian addition and written back
 * big-endian.
 */
#include "curves/bn254/target_arch.hpp"

#include "curves/bn254/curve.hpp"

namespace zelora_bn254 {

std::string AdditionError::debug() const { return "AdditionError"; }

namespace target_arch {
namespace {

std::optional<G1Affine> read_operand(std::span<const uint8_t, 64> big_endian) {
    std::array<uint8_t, 64> be{};
    std::copy(big_endian.begin(), big_endian.end(), be.begin());
    const PodG1 pod{convert_endianness_64(be)};
    // This check comes before reading because (0, 0) is not on y^2 = x^3 + 3, so full validation
    // would reject the identity. Swapping bytes keeps zeros in place, so this matches an all-zero
    // input.
    if (std::all_of(pod.bytes.begin(), pod.bytes.end(), [](uint8_t b) { return b == 0; })) {
        return G1Affine::identity();
    }
    return read_g1_uncompressed(pod.bytes, Validation::Full);
}

}  // namespace

std::vector<uint8_t> convert_endianness_64(std::span<const uint8_t> bytes) {
    std::vector<uint8_t> out(bytes.begin(), bytes.end());
    // A tail shorter than 32 bytes is reversed as it stands, and empty input gives empty output.
    for (size_t at = 0; at < out.size(); at += 32) {
        std::reverse(out.begin() + static_cast<std::ptrdiff_t>(at),
                     out.begin() + static_cast<std::ptrdiff_t>(std::min(at + 32, out.size())));
    }
    return out;
}

std::expected<std::array<uint8_t, 64>, AdditionError> alt_bn128_addition(std::span<const uint8_t> input) {
    if (input.size() > 128) return std::unexpected(AdditionError{});
    // Zero padding makes a short input end in identities: with 64 bytes, b is the identity and the
    // sum is a.
    std::array<uint8_t, 128> padded{};
    std::copy(input.begin(), input.end(), padded.begin());
    const auto a = read_operand(std::span(padded).first<64>());
    const auto b = read_operand(std::span(padded).last<64>());
    if (!a || !b) return std::unexpected(AdditionError{});
    const G1Affine sum = G1Jacobian::from_affine(*a).add_mixed(*b).to_affine();
    return convert_endianness_64(write_g1_uncompressed(sum));
}

}  // namespace target_arch
}  // namespace zelora_bn254
