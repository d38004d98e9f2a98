#pragma once
// Incremental SHA-256 (FIPS 180-4) whose digest is a Hash.

#include <sodium.h>

#include <cstdint>
#include <initializer_list>
#include <span>

#include "sdk/hash/hash.hpp"

namespace zelora_sha256_hasher {

class Hasher {
  public:
    //! The SHA-256 initial state, nothing hashed yet.
    Hasher();

    //! Appends `bytes` to the hashed input.
    void hash(std::span<const uint8_t> bytes);
    //! Appends each part in order, with nothing between them.
    void hashv(std::span<const std::span<const uint8_t>> parts);
    void hashv(std::initializer_list<std::span<const uint8_t>> parts) {
        hashv(std::span<const std::span<const uint8_t>>(parts.begin(), parts.size()));
    }

    //! The digest of everything appended; consumes the hasher.
    [[nodiscard]] zelora_hash::Hash result() &&;

  private:
    crypto_hash_sha256_state state_;
};

}  // namespace zelora_sha256_hasher
