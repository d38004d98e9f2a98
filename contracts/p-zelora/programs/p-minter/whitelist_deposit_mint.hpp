#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "contracts/p-zelora/p-shared-lib/borsh.hpp"
#include "cross-chain-primitives/u256.hpp"
#include "sdk/hash/hash.hpp"

namespace p_minter::instructions::whitelist_deposit_mint {

// Argument of the minter's deposit-mint whitelisting. Borsh, in this order: mint_origin text,
// origin_chain_id u32, mint_origin_hash (32 bytes), then two u256 amount bounds.
struct WhitelistDepositMint {
    std::string mint_origin;  //!< base58 text of the Solana mint
    uint32_t origin_chain_id = 0;
    zelora_hash::Hash mint_origin_hash;  //!< the origin-mint hash of mint_origin
    zelora_cross_chain_primitives::types::u256::U256 min_amount;
    zelora_cross_chain_primitives::types::u256::U256 max_amount;

    [[nodiscard]] p_shared_lib::borsh::Result serialize(std::vector<uint8_t>& out) const;
};

}  // namespace p_minter::instructions::whitelist_deposit_mint
