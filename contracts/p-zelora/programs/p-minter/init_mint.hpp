#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "contracts/p-zelora/p-shared-lib/borsh.hpp"
#include "sdk/hash/hash.hpp"

namespace p_minter::instructions::init_mint {

// Argument of the minter's mint creation. Borsh, in this order: origin_chain_id u32, mint_origin text,
// mint_origin_hash (32 bytes), decimals u8, then the texts name, symbol and uri.
struct InitMint {
    uint32_t origin_chain_id = 0;
    std::string mint_origin;             //!< base58 text of the Solana mint
    zelora_hash::Hash mint_origin_hash;  //!< the origin-mint hash of mint_origin
    uint8_t decimals = 0;
    std::string name;
    std::string symbol;
    std::string uri;

    [[nodiscard]] p_shared_lib::borsh::Result serialize(std::vector<uint8_t>& out) const;
};

}  // namespace p_minter::instructions::init_mint
