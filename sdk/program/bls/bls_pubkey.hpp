#pragma once
// A validator's BLS public key: a compressed BN254 G2 point, 64 bytes (x.c1 then x.c0, big-endian,
// root and infinity flags in byte 0; all zero for the identity). Built from any 64 bytes; whether
// they form a point is only found out by aggregation. Text form: base58 of the 64 bytes.

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "bls/sdk/bls_error.hpp"
#include "bls/sdk/bls_pubkey.hpp"

namespace zelora_program::bls::bls_pubkey {

enum class ParseBlsPubkeyError { InvalidLength, Invalid };

//! The variant name.
std::string debug(ParseBlsPubkeyError e);

class BlsPubkey {
  public:
    static constexpr size_t kBytes = 64;
    //! Longest base58 text of 64 bytes.
    static constexpr size_t kMaxTextLen = 88;

    BlsPubkey() = default;
    explicit BlsPubkey(const std::array<uint8_t, kBytes>& bytes) : bytes_(bytes) {}

    const std::array<uint8_t, kBytes>& bytes() const { return bytes_; }

    //! InvalidLength for a text over 88 bytes; Invalid for one that is not base58 of exactly 64 bytes.
    [[nodiscard]] static std::expected<BlsPubkey, ParseBlsPubkeyError> from_str(std::string_view text);
    //! The same rules on an owned text, which is consumed.
    [[nodiscard]] static std::expected<BlsPubkey, ParseBlsPubkeyError> try_from(std::string&& text);

    //! The sum of the keys on G2, left to right. InvalidPublicKey for an empty list, a key that is
    //! not a point, and, with two or more keys, a key outside the prime-order subgroup, an identity
    //! key or a running sum that is the identity before the last key.
    [[nodiscard]] static std::expected<BlsPubkey, zelora_bls_sdk::bls_error::BlsError> aggregate(
        std::span<const std::reference_wrapper<const BlsPubkey>> keys);

    //! The base58 text.
    std::string display() const;
    //! The base58 text.
    std::string debug() const;

    bool operator==(const BlsPubkey&) const = default;

  private:
    std::array<uint8_t, kBytes> bytes_{};
};

static_assert(zelora_bls_sdk::bls_pubkey::BlsPubkeyExt<BlsPubkey>);

}  // namespace zelora_program::bls::bls_pubkey
