#pragma once

#include <cstdint>
#include <vector>

#include "contracts/p-zelora/p-shared-lib/borsh.hpp"
#include "sdk/pubkey/pubkey.hpp"

namespace p_bridge::instructions::update_chain_config {

// Argument of the bridge program's chain configuration, 91 bytes of Borsh: chain_id u32, enabled u8,
// bank_program and operator (32 bytes each), three u16 fee figures, a u64 period, two u32 limits.
// What the unnamed figures mean on chain is the program's business; the client only carries them.
struct UpdateChainConfig {
    uint32_t chain_id = 0;  //!< the remote chain; also the seed of the chain-config address
    uint8_t enabled = 0;
    zelora_pubkey::Pubkey bank_program;      //!< the bank program on the remote chain
    zelora_pubkey::Pubkey operator_program;  //!< the implementation program on the remote chain
    uint16_t deposit_fee = 0;
    uint16_t withdrawal_fee = 0;
    uint16_t protocol_fee = 0;
    uint64_t period_seconds = 0;
    uint32_t min_signers = 0;
    uint32_t max_signers = 0;

    [[nodiscard]] p_shared_lib::borsh::Result serialize(std::vector<uint8_t>& out) const;
};

}  // namespace p_bridge::instructions::update_chain_config
