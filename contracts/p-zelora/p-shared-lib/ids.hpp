#pragma once
// Well-known addresses shared by the bridge programs' clients, as base58 texts and as keys.

#include <cstdint>
#include <string_view>

#include "sdk/pubkey/pubkey.hpp"

namespace p_shared_lib::ids {

//! Token program of every Zelora token account.
inline constexpr std::string_view kZeloraTokenProgram = "Tokenis9xgQh7yMRbNBnV6uFq7LANbuZJwebxWBWixf";
//! Token program of the Solana token accounts.
inline constexpr std::string_view kSplTokenProgram = "TokenkegQfeZyiNwAJbNbGKPFXCWuBvf9Ss623VQ5DA";
inline constexpr std::string_view kRentSysvar = "SysvarRent111111111111111111111111111111111";
//! The wrapped-SOL mint on Solana.
inline constexpr std::string_view kWrappedSolMint = "So11111111111111111111111111111111111111112";
//! The USDC mint on Solana.
inline constexpr std::string_view kUsdcMint = "EPjFWdd5AufqSSqeM2qN1xzybapC8G4wEGGkZwyTDt1v";

//! The number that names Solana in every cross-chain record, seed and call.
inline constexpr uint32_t kSolanaChainId = 900;

const zelora_pubkey::Pubkey& zelora_token_program();
const zelora_pubkey::Pubkey& spl_token_program();
const zelora_pubkey::Pubkey& rent_sysvar();
//! The all-zero key.
const zelora_pubkey::Pubkey& system_program();

//! The key of a built-in base58 text; a text that does not parse is the program's own bug and stops.
zelora_pubkey::Pubkey builtin_key(std::string_view text);

}  // namespace p_shared_lib::ids
