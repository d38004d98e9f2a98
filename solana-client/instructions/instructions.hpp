#pragma once
// Builders for the few Solana instructions the simulator sends: lamport transfers, wrapped-SOL
// syncing, associated token accounts and the compute-unit limit. Pure functions; nothing here can
// fail.

#include <cstdint>

#include "sdk/instruction/instruction.hpp"
#include "solana-client/instructions/program_ids.hpp"

namespace velkor_solana {

using Instruction = zelora_instruction::Instruction;
using InstructionAccount = zelora_instruction::InstructionAccount;

//! System program Transfer: data u32 2 then the lamports as u64, both little-endian; accounts
//! `from` (signer, writable), `to` (writable).
Instruction system_transfer(const Pubkey& from, const Pubkey& to, uint64_t lamports);

//! SPL Token SyncNative: data the single byte 17; account the native token account (writable). Sets
//! the account's token amount to its lamports above the rent-exempt reserve.
Instruction sync_native(const Pubkey& token_program_id, const Pubkey& native_account);

//! The associated token account of (wallet, mint, token program): the program address derived under
//! the associated-token-account program from the seeds wallet, token program, mint.
Pubkey get_associated_token_address_with_program_id(const Pubkey& wallet, const Pubkey& mint,
                                                    const Pubkey& token_program_id);

//! Associated-token-account CreateIdempotent: data the single byte 1; accounts funding (signer,
//! writable), the associated token account (writable), wallet, mint, system program, token program
//! (read-only). Creates the account when missing, succeeds unchanged when it exists.
Instruction create_associated_token_account_idempotent(const Pubkey& funding, const Pubkey& wallet,
                                                       const Pubkey& mint, const Pubkey& token_program_id);

//! Compute Budget SetComputeUnitLimit: data the byte 2 then the units as u32 little-endian; no
//! accounts.
Instruction set_compute_unit_limit(uint32_t units);

}  // namespace velkor_solana
