#pragma once
// The Zelora payer's wrapped-SOL token account as the withdrawal and the end-to-end test read it:
// its address, its balance in the account data, and the client's answer for an account the node
// does not have.

#include <cstdint>
#include <optional>
#include <span>

#include "sdk/pubkey/pubkey.hpp"

namespace velkor::token_account {

//! A Zelora token account's balance: u64 little-endian at bytes 64..72 when the data is longer than
//! 96 bytes, else (and for an account that could not be read) 0.
uint64_t token_account_balance(const std::optional<std::span<const uint8_t>>& data);

//! The Zelora mint of wrapped SOL under `minter_program`.
zelora_pubkey::Pubkey wrapped_sol_mint(const zelora_pubkey::Pubkey& minter_program);
//! The associated token account of `owner` for `mint` under the Zelora token program.
zelora_pubkey::Pubkey zelora_token_account(const zelora_pubkey::Pubkey& owner,
                                           const zelora_pubkey::Pubkey& mint);
//! True when a client error's missing-account mark names `address`: the node has no account there.
//! A failed request carries no mark, nor does an error about another address.
bool account_not_found(const std::optional<zelora_pubkey::Pubkey>& missing_account,
                       const zelora_pubkey::Pubkey& address);

}  // namespace velkor::token_account
