/*
 * Hashes a mint's base58 text with SHA-256, taking its bytes exactly as a seed would, with no
 * terminator.
 */
#include "contracts/p-zelora/p-shared-lib/origin_mint.hpp"

#include "sdk/pubkey/pubkey.hpp"
#include "sdk/sha256-hasher/hasher.hpp"

namespace p_shared_lib {

zelora_hash::Hash origin_mint_hash(std::string_view mint_text) {
    zelora_sha256_hasher::Hasher hasher;
    hasher.hash(zelora_pubkey::seed_bytes(mint_text));
    return std::move(hasher).result();
}

}  // namespace p_shared_lib
