#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "contracts/p-zelora/p-shared-lib/borsh.hpp"
#include "sdk/hash/hash.hpp"

namespace p_minter::instructions::create_unified_mint_map {

// Argument of the minter's unified mint map. Borsh, in this order: unified_chain_id u32,
// unified_mint_hash (32 bytes), unified_mint_origin text, decimals u8, origin_chain_id u32,
// mint_origin_hash (32 bytes), mint_origin text. The map's address comes from the first two alone.
struct CreateUnifiedMintMap {
    uint32_t unified_chain_id = 0;
    zelora_hash::Hash unified_mint_hash;
    std::string unified_mint_origin;
    uint8_t decimals = 0;
    uint32_t origin_chain_id = 0;
    zelora_hash::Hash mint_origin_hash;
    std::string mint_origin;

    [[nodiscard]] p_shared_lib::borsh::Result serialize(std::vector<uint8_t>& out) const;
};

}  // namespace p_minter::instructions::create_unified_mint_map
