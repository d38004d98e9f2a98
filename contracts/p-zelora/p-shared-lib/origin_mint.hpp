#pragma once

#include <string_view>

#include "sdk/hash/hash.hpp"

namespace p_shared_lib {

//! SHA-256 of a Solana mint's base58 text: the 32-byte name of a token's origin in seeds and records.
zelora_hash::Hash origin_mint_hash(std::string_view mint_text);

}  // namespace p_shared_lib
