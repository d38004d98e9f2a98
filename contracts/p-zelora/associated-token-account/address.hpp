#pragma once
// Associated token accounts: one per (wallet, mint, token program), at an address anybody can
// compute. The same program id and rule serve Zelora and Solana.

#include <string_view>

#include "sdk/pubkey/pubkey.hpp"

namespace zpl_associated_token_account_client {

inline constexpr std::string_view kProgramId = "ATokenGPvbdGVxr1b2hvZbsiqW5xWH25efTNsLJA8knL";

//! The associated-token-account program.
const zelora_pubkey::Pubkey& program_id();

namespace address {

//! The address derived under the associated-token-account program from the seeds wallet, token
//! program, mint (the token program between the two).
zelora_pubkey::Pubkey get_associated_token_address_with_program_id(
    const zelora_pubkey::Pubkey& wallet, const zelora_pubkey::Pubkey& mint,
    const zelora_pubkey::Pubkey& token_program_id);

}  // namespace address
}  // namespace zpl_associated_token_account_client
