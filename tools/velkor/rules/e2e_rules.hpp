#pragma once
// Rules of the end-to-end test and the Solana liquidity set-up that do not talk to a node.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velkor::e2e {

//! `sol` times 1,000,000,000, saturated into u64: NaN and negative amounts give 0, amounts beyond
//! the range the largest value.
uint64_t lamports_from_sol(double sol);

//! A token account's raw amount text as u64 decimal digits; 0 for a text that does not read as one.
uint64_t token_amount(std::string_view text);

//! The balance the Zelora payer's token account must reach: the one before the deposit plus the
//! deposit, saturated.
uint64_t expected_balance(uint64_t before, uint64_t deposit);

//! A failed step's error text, or "unknown" when it has none.
std::string or_unknown(const std::optional<std::string>& error);

}  // namespace velkor::e2e
