#pragma once
// Key pairs of tests from fixed one-byte seed patterns, their public keys derived by libsodium.

#include <sodium.h>

#include <array>
#include <cstdint>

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

//! The key pair whose 32-byte seed is `fill` repeated (libsodium initialised by the caller).
inline zelora_sdk::signer::keypair::Keypair seed_keypair(uint8_t fill) {
    return zelora_sdk::signer::keypair::Keypair::from_bytes(seed_keypair_bytes(fill)).value();
}

}  // namespace velkor_test
