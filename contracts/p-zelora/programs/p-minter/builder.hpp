#pragma once
// Client side of the minter program on Zelora. Every address is derived under the program id the
// caller passes.

#include <cstdint>
#include <string_view>

#include "contracts/p-zelora/programs/p-minter/create_unified_mint_map.hpp"
#include "contracts/p-zelora/programs/p-minter/init_mint.hpp"
#include "contracts/p-zelora/programs/p-minter/whitelist_deposit_mint.hpp"
#include "sdk/hash/hash.hpp"
#include "sdk/instruction/instruction.hpp"
#include "sdk/pubkey/pubkey.hpp"

namespace p_minter {

inline constexpr std::string_view kProgramId = "MJ2goi336Vk8h4ppo4y5zqZA5d5mYC5u8chmuq15ZQY";

//! The minter program.
const zelora_pubkey::Pubkey& program_id();

namespace pda {

//! Seeds "mint_authority".
zelora_pubkey::Pubkey mint_authority(const zelora_pubkey::Pubkey& program_id);
//! The Zelora mint of a remote token: seeds "mint", chain id (u32 little-endian), origin-mint hash.
zelora_pubkey::Pubkey mint(const zelora_pubkey::Pubkey& program_id, uint32_t chain_id,
                           const zelora_hash::Hash& origin_mint_hash);
//! Seeds "whitelisted_deposit_mint", mint.
zelora_pubkey::Pubkey whitelisted_deposit_mint(const zelora_pubkey::Pubkey& program_id,
                                               const zelora_pubkey::Pubkey& mint);
//! Seeds "unified", chain id (u32 little-endian), origin-mint hash.
zelora_pubkey::Pubkey unified_mint_map(const zelora_pubkey::Pubkey& program_id, uint32_t chain_id,
                                       const zelora_hash::Hash& origin_mint_hash);

}  // namespace pda

namespace instructions::builder {

inline constexpr uint8_t kInitMint = 1;
inline constexpr uint8_t kWhitelistDepositMint = 4;
inline constexpr uint8_t kCreateUnifiedMintMap = 5;

// Accounts (6): payer (signer, writable); mint authority, mint (writable); rent sysvar, system
// program, Zelora token program (read-only). Data: discriminator 1, then the Borsh record.
zelora_instruction::Instruction init_mint(const zelora_pubkey::Pubkey& program_id,
                                          const zelora_pubkey::Pubkey& payer,
                                          const zelora_pubkey::Pubkey& mint, init_mint::InitMint args);

// Accounts (5): payer (signer, writable); whitelisted-deposit-mint account, mint authority, deposit
// mint (writable); system program (read-only). Data: discriminator 4, then the Borsh record.
zelora_instruction::Instruction whitelist_deposit_mint(const zelora_pubkey::Pubkey& program_id,
                                                       const zelora_pubkey::Pubkey& payer,
                                                       const zelora_pubkey::Pubkey& deposit_mint,
                                                       whitelist_deposit_mint::WhitelistDepositMint args);

// Accounts (6): payer (signer, writable); mint, unified mint map of (unified_chain_id,
// unified_mint_hash) (writable); mint authority, Zelora token program, system program (read-only).
// Data: discriminator 5, then the Borsh record.
zelora_instruction::Instruction create_unified_mint_map(const zelora_pubkey::Pubkey& program_id,
                                                        const zelora_pubkey::Pubkey& payer,
                                                        const zelora_pubkey::Pubkey& mint,
                                                        create_unified_mint_map::CreateUnifiedMintMap args);

}  // namespace instructions::builder
}  // namespace p_minter
