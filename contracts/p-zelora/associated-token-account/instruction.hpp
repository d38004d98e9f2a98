#pragma once

#include <cstdint>

#include "sdk/instruction/instruction.hpp"
#include "sdk/pubkey/pubkey.hpp"

namespace zpl_associated_token_account_client::instruction {

//! The instruction byte that creates the account when missing and succeeds unchanged when it exists.
inline constexpr uint8_t kCreateIdempotent = 1;

// Accounts: funding key (signer, writable), associated token account (writable), wallet, mint,
// system program, token program (read-only). Data: the single instruction byte.
zelora_instruction::Instruction build_associated_token_account_instruction(
    const zelora_pubkey::Pubkey& funding, const zelora_pubkey::Pubkey& wallet,
    const zelora_pubkey::Pubkey& mint, const zelora_pubkey::Pubkey& token_program_id, uint8_t instruction);

//! The create-if-missing instruction for the associated token account of (wallet, mint, token program).
zelora_instruction::Instruction create_associated_token_account_idempotent(
    const zelora_pubkey::Pubkey& funding, const zelora_pubkey::Pubkey& wallet,
    const zelora_pubkey::Pubkey& mint, const zelora_pubkey::Pubkey& token_program_id);

}  // namespace zpl_associated_token_account_client::instruction
