#pragma once
// A BLS signature: a compressed BN254 G1 point, 32 bytes (x big-endian, root and infinity flags in
// byte 0; all zero for the identity). Built from any 32 bytes.

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <span>

#include "bls/sdk/bls_error.hpp"
#include "bls/sdk/bls_signature.hpp"

namespace zelora_program::bls::bls_signature {

class BlsSignature {
  public:
    static constexpr size_t kBytes = 32;

    BlsSignature() = default;
    explicit BlsSignature(const std::array<uint8_t, kBytes>& bytes) : bytes_(bytes) {}

    const std::array<uint8_t, kBytes>& bytes() const { return bytes_; }

    //! The sum of the signatures on G1 (order does not matter). InvalidSignature for an empty list
    //! or a signature that is not a point.
    [[nodiscard]] static std::expected<BlsSignature, zelora_bls_sdk::bls_error::BlsError> aggregate(
        std::span<const std::reference_wrapper<const BlsSignature>> signatures);

    bool operator==(const BlsSignature&) const = default;

  private:
    std::array<uint8_t, kBytes> bytes_{};
};

static_assert(zelora_bls_sdk::bls_signature::BlsSignatureExt<BlsSignature>);

}  // namespace zelora_program::bls::bls_signature
