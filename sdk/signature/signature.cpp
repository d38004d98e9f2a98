/*
 * Implements the signature error type and the 64-byte signature's text and byte conversions.
 * `SignatureError` pairs a Kind with a variant payload. The four kinds that carry a payload are
 * built through their named factories, and the converting constructor stops the program if handed
 * one of them. display() and debug() switch on the kind and read the payload with std::get, which
 * depends on each kind holding the matching alternative. `Signature` parses text with the base58
 * decoder for exactly 64 bytes and prints through a stack buffer of the longest possible text.
 */
#include "sdk/signature/signature.hpp"

#include "sdk/base/stop.hpp"
#include "sdk/debug-text/debug_text.hpp"

namespace zelora_signature {
namespace {

// The variant name used bare for payload-free kinds and as the head of the tuple for kinds with a
// payload.
std::string_view name(SignatureError::Kind kind) {
    using K = SignatureError::Kind;
    switch (kind) {
        case K::InvalidSignatureType:
            return "InvalidSignatureType";
        case K::InvalidTypedSignatureLength:
            return "InvalidTypedSignatureLength";
        case K::InvalidTypedSignature:
            return "InvalidTypedSignature";
        case K::InvalidPublicKey:
            return "InvalidPublicKey";
        case K::InvalidSignatureFormat:
            return "InvalidSignatureFormat";
        case K::SessionExpired:
            return "SessionExpired";
        case K::BinarySerialization:
            return "BinarySerialization";
        case K::JsonSerialization:
            return "JsonSerialization";
        case K::Base58Decode:
            return "Base58Decode";
        case K::Base64Decode:
            return "Base64Decode";
        case K::Sanitization:
            return "Sanitization";
        case K::Crypto:
            return "Crypto";
    }
    // Reached only for a value outside the enumerators, giving an empty view.
    return {};
}

}  // namespace

// Without this check a payload kind would hold the default monostate, and std::get in display() or
// debug() would throw std::bad_variant_access.
SignatureError::SignatureError(Kind kind) : kind_(kind) {
    VELKOR_ASSERT(kind != Kind::Base58Decode && kind != Kind::Base64Decode && kind != Kind::Sanitization &&
                      kind != Kind::Crypto,
                  "SignatureError variant needs its payload");
}

// Each factory stores its payload with the one kind display() and debug() read it under.
SignatureError SignatureError::base58_decode(zelora_base58::DecodeError error) {
    return SignatureError(Kind::Base58Decode, error);
}

// Kept as a string; debug() prints it quoted, display() prints it after the prefix.
SignatureError SignatureError::base64_decode(std::string description) {
    return SignatureError(Kind::Base64Decode, std::move(description));
}

SignatureError SignatureError::sanitization(zelora_sanitize::SanitizeError error) {
    return SignatureError(Kind::Sanitization, error);
}

SignatureError SignatureError::crypto(zelora_crypto::errors::CryptoError error) {
    return SignatureError(Kind::Crypto, error);
}

std::string SignatureError::display() const {
    switch (kind_) {
        case Kind::InvalidSignatureType:
            return "Invalid signature type";
        case Kind::InvalidTypedSignatureLength:
            return "Invalid typed signature length";
        case Kind::InvalidTypedSignature:
            return "Invalid typed signature";
        case Kind::InvalidPublicKey:
            return "Invalid public key for typed signature";
        case Kind::InvalidSignatureFormat:
            return "Invalid signature format";
        case Kind::SessionExpired:
            return "Signature session expired";
        case Kind::BinarySerialization:
            return "Binary serialization failed";
        case Kind::JsonSerialization:
            return "JSON serialization failed";
        case Kind::Base58Decode:
            // The payload kinds append the inner error's own display text after a fixed prefix.
            return "Base58 decode error: " + std::get<zelora_base58::DecodeError>(payload_).display();
        case Kind::Base64Decode:
            return "Base64 decode error: " + std::get<std::string>(payload_);
        case Kind::Sanitization:
            return "Sanitization error: " +
                   zelora_sanitize::display(std::get<zelora_sanitize::SanitizeError>(payload_));
        case Kind::Crypto:
            return "Crypto error: " +
                   zelora_crypto::errors::display(std::get<zelora_crypto::errors::CryptoError>(payload_));
    }
    return {};
}

std::string SignatureError::debug() const {
    switch (kind_) {
        case Kind::Base58Decode:
            return zelora_debug::tuple(name(kind_), {std::get<zelora_base58::DecodeError>(payload_).debug()});
        case Kind::Base64Decode:
            return zelora_debug::tuple(name(kind_), {zelora_debug::quoted(std::get<std::string>(payload_))});
        case Kind::Sanitization:
            return zelora_debug::tuple(
                name(kind_), {zelora_sanitize::debug(std::get<zelora_sanitize::SanitizeError>(payload_))});
        case Kind::Crypto:
            return zelora_debug::tuple(
                name(kind_),
                {zelora_crypto::errors::debug(std::get<zelora_crypto::errors::CryptoError>(payload_))});
        // The eight payload-free kinds print as their bare names.
        default:
            return std::string(name(kind_));
    }
}

std::optional<Signature> Signature::try_from(std::span<const uint8_t> bytes) {
    // Any other length, empty included, gives no signature rather than a truncated or padded one.
    if (bytes.size() != kSignatureBytes) return std::nullopt;
    std::array<uint8_t, kSignatureBytes> out;
    std::copy(bytes.begin(), bytes.end(), out.begin());
    return Signature(out);
}

std::expected<Signature, SignatureError> Signature::from_str(std::string_view text) {
    const auto bytes = zelora_base58::decode_exact<kSignatureBytes>(text, kMaxBase58Len);
    if (!bytes) {
        // An error holding a decoder error means decoding failed; an empty one means the text was
        // too long or did not decode to exactly 64 bytes.
        if (bytes.error()) return std::unexpected(SignatureError::base58_decode(*bytes.error()));
        // The Kind converts to SignatureError through the non-explicit constructor, which accepts
        // this payload-free kind.
        return std::unexpected(SignatureError::Kind::InvalidTypedSignatureLength);
    }
    return Signature(*bytes);
}

size_t Signature::write_base58(std::span<char, kMaxBase58Len> out) const {
    return zelora_base58::encode_into(bytes_, out);
}

std::string Signature::display() const {
    // The buffer holds 88 characters, the longest base58 text of 64 bytes, and only the count
    // `write_base58` returns is copied into the string.
    std::array<char, kMaxBase58Len> text;
    return std::string(text.data(), write_base58(text));
}

// Debug prints the same base58 text as display.
std::string Signature::debug() const { return display(); }

}  // namespace zelora_signature
