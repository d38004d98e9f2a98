#include "sdk/program/bls/bls_signature.hpp"

#include <algorithm>

#include "curves/bn254/curve.hpp"

namespace zelora_program::bls::bls_signature {

using zelora_bls_sdk::bls_error::BlsError;

namespace {

std::optional<zelora_bn254::G1Affine> decompress(const BlsSignature& signature) {
    const auto& be = signature.bytes();
    if (std::all_of(be.begin(), be.end(), [](uint8_t b) { return b == 0; })) {
        return zelora_bn254::G1Affine::identity();
    }
    std::array<uint8_t, 32> le{};
    std::reverse_copy(be.begin(), be.end(), le.begin());
    return zelora_bn254::read_g1_compressed(le);
}

BlsSignature compress(const zelora_bn254::G1Affine& point) {
    std::array<uint8_t, 32> be{};
    if (!point.infinity) {
        const auto le = zelora_bn254::write_g1_compressed(point);
        std::reverse_copy(le.begin(), le.end(), be.begin());
    }
    return BlsSignature(be);
}

}  // namespace

// Decompressed signatures are points of G1 (every curve point is in the group), so the sum of any
// of them exists and the identity behaves as the identity; the sum is kept in Jacobian coordinates
// and normalised once. A signature that does not decompress is an error value, never a stop.
std::expected<BlsSignature, BlsError> BlsSignature::aggregate(
    std::span<const std::reference_wrapper<const BlsSignature>> signatures) {
    if (signatures.empty()) return std::unexpected(BlsError::InvalidSignature);
    zelora_bn254::G1Jacobian sum = zelora_bn254::G1Jacobian::identity();
    for (const BlsSignature& signature : signatures) {
        const auto point = decompress(signature);
        if (!point) return std::unexpected(BlsError::InvalidSignature);
        sum = sum.add_mixed(*point);
    }
    return compress(sum.to_affine());
}

}  // namespace zelora_program::bls::bls_signature
