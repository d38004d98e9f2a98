#pragma once
// Client side of the bridge program on Zelora: its derived addresses and instruction builders.

#include <cstdint>
#include <span>
#include <string_view>
#include <utility>

#include "contracts/p-zelora/programs/p-bridge/request_withdrawal.hpp"
#include "contracts/p-zelora/programs/p-bridge/update_chain_config.hpp"
#include "sdk/instruction/instruction.hpp"
#include "sdk/pubkey/pubkey.hpp"

namespace p_bridge {

inline constexpr std::string_view kProgramId = "brhPfKExpnYDHroomHrk7PNJ4UXJx9SYohCCtd6r8N1";

//! The bridge program.
const zelora_pubkey::Pubkey& program_id();

namespace pda {

//! A remote chain's configuration: seeds "operator", chain id (u32 little-endian).
zelora_pubkey::Pubkey chain_config(const zelora_pubkey::Pubkey& program_id, uint32_t chain_id);
//! A withdrawal request: seeds "withdrawal_request", user, nonce (at most 32 bytes).
zelora_pubkey::Pubkey withdrawal_request(const zelora_pubkey::Pubkey& program_id,
                                         const zelora_pubkey::Pubkey& user, std::span<const uint8_t> nonce);

}  // namespace pda

namespace instructions::builder {

inline constexpr uint8_t kRequestWithdrawal = 5;
inline constexpr uint8_t kUpdateChainConfig = 7;

// Accounts (10): payer, user (signer, writable); unified mint map (read-only); withdrawal request,
// mint, user token account, escrow token account (writable); chain config, Zelora token program,
// system program (read-only). The escrow is the withdrawal request's associated token account for
// the mint under the Zelora token program. A payer equal to the user stays listed twice; message
// compilation merges them. Data: discriminator 5, then the Borsh record.
zelora_instruction::Instruction request_withdrawal(
    const zelora_pubkey::Pubkey& program_id, const zelora_pubkey::Pubkey& payer,
    const zelora_pubkey::Pubkey& user, const zelora_pubkey::Pubkey& withdrawal_request,
    const zelora_pubkey::Pubkey& unified_mint_map, const zelora_pubkey::Pubkey& mint,
    const zelora_pubkey::Pubkey& user_token_account, const zelora_pubkey::Pubkey& chain_config,
    request_withdrawal::RequestWithdrawal args);

// Goes to the bridge program. Accounts: authority (signer, writable), the chain-config address of
// `args.chain_id` (writable), system program (read-only). Data (92 bytes): discriminator 7, then the
// 91-byte Borsh record. Returns the chain-config address with the instruction.
std::pair<zelora_pubkey::Pubkey, zelora_instruction::Instruction> update_chain_config(
    const zelora_pubkey::Pubkey& authority, const update_chain_config::UpdateChainConfig& args);

}  // namespace instructions::builder
}  // namespace p_bridge
