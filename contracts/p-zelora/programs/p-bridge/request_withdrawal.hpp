#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "contracts/p-zelora/p-shared-lib/borsh.hpp"
#include "cross-chain-primitives/u256.hpp"
#include "sdk/hash/hash.hpp"

namespace p_bridge::instructions::request_withdrawal {

// Argument of the bridge program's withdrawal request. Borsh, fields in this order: nonce (byte
// vector), two u32 chain ids, destination (text), mint_origin (byte vector), mint_origin_hash (32
// bytes), amount (u256), rate (f64). A NaN rate cannot be encoded.
struct RequestWithdrawal {
    std::vector<uint8_t> nonce;  //!< also a seed of the withdrawal-request address
    uint32_t source_chain_id = 0;
    uint32_t destination_chain_id = 0;
    std::string destination;                                  //!< base58 text of the receiving Solana address
    std::vector<uint8_t> mint_origin;                         //!< the bytes of the Solana mint's base58 text
    zelora_hash::Hash mint_origin_hash;                       //!< the origin-mint hash of mint_origin
    zelora_cross_chain_primitives::types::u256::U256 amount;  //!< in the token's smallest unit
    double rate = 0.0;

    [[nodiscard]] p_shared_lib::borsh::Result serialize(std::vector<uint8_t>& out) const;
};

}  // namespace p_bridge::instructions::request_withdrawal
