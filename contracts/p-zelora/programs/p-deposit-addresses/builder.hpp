#pragma once
// Client side of the deposit-addresses program on Zelora.

#include <array>
#include <cstdint>
#include <string_view>

#include "sdk/instruction/instruction.hpp"
#include "sdk/pubkey/pubkey.hpp"

namespace p_deposit_addresses {

inline constexpr std::string_view kProgramId = "daddaSkJHzai1p6u77S8gZQVaLnYgZzdA81LKxr2tPP";

//! The deposit-addresses program.
const zelora_pubkey::Pubkey& program_id();

namespace pda {

//! The owner's deposit-addresses account: seeds "deposit_addresses", owner.
zelora_pubkey::Pubkey deposit_addresses(const zelora_pubkey::Pubkey& program_id,
                                        const zelora_pubkey::Pubkey& owner);

}  // namespace pda

namespace instructions::builder {

inline constexpr uint8_t kInitializeDepositAddresses = 0;

// Accounts: owner (writable, not a signer), payer (signer, writable), the owner's deposit-addresses
// account (writable), system program (read-only). Data (33 bytes): discriminator 0, then the 32-byte
// argument raw.
zelora_instruction::Instruction initialize_deposit_addresses(const zelora_pubkey::Pubkey& program_id,
                                                             const zelora_pubkey::Pubkey& payer,
                                                             const zelora_pubkey::Pubkey& owner,
                                                             const std::array<uint8_t, 32>& argument);

}  // namespace instructions::builder
}  // namespace p_deposit_addresses
