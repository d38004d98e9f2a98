#pragma once
// Key pairs of tests from fixed one-byte seed patterns, their public keys derived by libsodium, and
// the plain reading of a key-pair text that the linear one is checked against.

#include <sodium.h>

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "sdk/base58/base58.hpp"
#include "sdk/src/signer/keypair.hpp"

namespace velkor_test {

//! The 64-byte form (seed, then public key) of the key pair whose 32-byte seed is `fill` repeated.
inline std::array<uint8_t, 64> seed_keypair_bytes(uint8_t fill) {
    std::array<uint8_t, 32> seed;
    seed.fill(fill);
    std::array<uint8_t, 32> pk;
    std::array<uint8_t, 64> sk;
    crypto_sign_seed_keypair(pk.data(), sk.data(), seed.data());
    return sk;
}

//! The key-pair file text of `bytes`: a JSON array of their numbers.
inline std::string keypair_json(std::span<const uint8_t> bytes) {
    std::string out = "[";
    for (size_t i = 0; i < bytes.size(); ++i) out += (i ? "," : "") + std::to_string(bytes[i]);
    return out + "]";
}

//! The key pair whose 32-byte seed is `fill` repeated (libsodium initialised by the caller).
inline zelora_sdk::signer::keypair::Keypair seed_keypair(uint8_t fill) {
    return zelora_sdk::signer::keypair::Keypair::from_bytes(seed_keypair_bytes(fill)).value();
}

//! The reading of a key-pair text as a plain decoder gives it: the whole text decoded, then the key
//! pair built from those bytes. Quadratic in the text's length, so for short texts only.
inline std::expected<zelora_sdk::signer::keypair::Keypair, zelora_sdk::signer::keypair::KeypairError>
decode_then_build(std::string_view text) {
    using zelora_sdk::signer::keypair::Keypair;
    using zelora_sdk::signer::keypair::KeypairError;
    const auto bytes = zelora_base58::decode(text);
    if (!bytes) return std::unexpected(KeypairError::base58(bytes.error()));
    return Keypair::from_bytes(*bytes);
}

//! A key-pair reading's result as one text: the public key, or the error's display and debug texts.
inline std::string keypair_outcome(const std::expected<zelora_sdk::signer::keypair::Keypair,
                                                       zelora_sdk::signer::keypair::KeypairError>& keypair) {
    if (keypair) return "key pair " + keypair->pubkey().display();
    return keypair.error().display() + " | " + keypair.error().debug();
}

}  // namespace velkor_test
