/*
 * Wraps libsodium's incremental SHA-256 state: the constructor initializes it, `hash` and `hashv`
 * feed bytes in order, and `result` finalizes it into a Hash.
 */
#include "sdk/sha256-hasher/hasher.hpp"

#include <array>

namespace zelora_sha256_hasher {

Hasher::Hasher() { crypto_hash_sha256_init(&state_); }

void Hasher::hash(std::span<const uint8_t> bytes) {
    crypto_hash_sha256_update(&state_, bytes.data(), bytes.size());
}

void Hasher::hashv(std::span<const std::span<const uint8_t>> parts) {
    for (const auto part : parts) hash(part);
}

// Only callable on an rvalue, so code that finalizes has to move the hasher and cannot keep
// feeding the finished state.
zelora_hash::Hash Hasher::result() && {
    std::array<uint8_t, zelora_hash::kHashBytes> digest;
    crypto_hash_sha256_final(&state_, digest.data());
    return zelora_hash::Hash(digest);
}

}  // namespace zelora_sha256_hasher
