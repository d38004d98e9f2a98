#pragma once
// A 64-byte Ed25519 signature, also the identifier of a transaction. Text form: base58 of the 64
// bytes, at most 88 characters; display and debug print the same text.

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "sdk/base58/base58.hpp"
#include "sdk/crypto/errors.hpp"
#include "sdk/sanitize/sanitize_error.hpp"

namespace zelora_signature {

inline constexpr size_t kSignatureBytes = 64;
//! Longest base58 text of a signature.
inline constexpr size_t kMaxBase58Len = 88;

//! The errors of the signature libraries. Parsing a signature text produces InvalidTypedSignatureLength
//! and Base58Decode; the other variants exist for their display texts.
class SignatureError {
  public:
    enum class Kind {
        InvalidSignatureType,
        InvalidTypedSignatureLength,
        InvalidTypedSignature,
        InvalidPublicKey,
        InvalidSignatureFormat,
        SessionExpired,
        BinarySerialization,
        JsonSerialization,
        Base58Decode,
        Base64Decode,
        Sanitization,
        Crypto,
    };

    //! A variant without payload; stops the program for one of the four that carry one.
    SignatureError(Kind kind);  // NOLINT(google-explicit-constructor): variants read as values
    static SignatureError base58_decode(zelora_base58::DecodeError error);
    //! `description` is the base64 decoder's text of the failure.
    static SignatureError base64_decode(std::string description);
    static SignatureError sanitization(zelora_sanitize::SanitizeError error);
    static SignatureError crypto(zelora_crypto::errors::CryptoError error);

    Kind kind() const { return kind_; }
    //! The decoder's error of a Base58Decode.
    const zelora_base58::DecodeError* base58_error() const {
        return std::get_if<zelora_base58::DecodeError>(&payload_);
    }

    //! "Invalid typed signature length", "Base58 decode error: {}", ...
    std::string display() const;
    //! InvalidTypedSignatureLength, Base58Decode(InvalidCharacter { character: '0', index: 3 }), ...
    std::string debug() const;

    bool operator==(const SignatureError&) const = default;

  private:
    using Payload = std::variant<std::monostate, zelora_base58::DecodeError, std::string,
                                 zelora_sanitize::SanitizeError, zelora_crypto::errors::CryptoError>;
    SignatureError(Kind kind, Payload payload) : kind_(kind), payload_(std::move(payload)) {}

    Kind kind_;
    Payload payload_;
};

class Signature {
  public:
    //! 64 zero bytes.
    constexpr Signature() = default;
    constexpr explicit Signature(const std::array<uint8_t, kSignatureBytes>& bytes) : bytes_(bytes) {}
    //! The signature of exactly 64 bytes; none for any other length.
    static std::optional<Signature> try_from(std::span<const uint8_t> bytes);

    //! Parses base58 text: over 88 characters or a decoded length other than 64 is
    //! InvalidTypedSignatureLength, a decoding failure Base58Decode with the decoder's error.
    [[nodiscard]] static std::expected<Signature, SignatureError> from_str(std::string_view text);

    constexpr std::array<uint8_t, kSignatureBytes> to_bytes() const { return bytes_; }
    constexpr std::span<const uint8_t, kSignatureBytes> as_bytes() const { return bytes_; }

    //! Writes the base58 text into a fixed buffer; returns its length.
    size_t write_base58(std::span<char, kMaxBase58Len> out) const;
    std::string display() const;
    std::string debug() const;

    friend constexpr bool operator==(const Signature&, const Signature&) = default;

  private:
    std::array<uint8_t, kSignatureBytes> bytes_{};
};

}  // namespace zelora_signature

template <>
struct std::hash<zelora_signature::Signature> {
    size_t operator()(const zelora_signature::Signature& s) const noexcept {
        const auto bytes = s.as_bytes();
        return std::hash<std::string_view>{}(
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
};

// Prints the base58 text; width, fill and alignment are not applied.
template <>
struct fmt::formatter<zelora_signature::Signature>
    : zelora_base58::TextFormatter<zelora_signature::Signature, zelora_signature::kMaxBase58Len> {};
