#pragma once
// The rules of the Zelora payer's top-up: how much is asked for and when it counts as landed.

#include <cstdint>

namespace velkor::funding {

//! The balance the payer is made to hold at start-up, and the base of every cycle's.
inline constexpr uint64_t kStartupMinLamports = 100'000'000;
//! Added to each cycle's minimum per deposit of the cycle.
inline constexpr uint64_t kLamportsPerDeposit = 5'000'000;
//! Sent on top of the shortfall.
inline constexpr uint64_t kTopUpExtra = 1'000'000'000;
//! Balance reads after a top-up, each after a 500 ms pause.
inline constexpr int kBalancePolls = 30;

//! The lamports sent to a payer holding `balance` (below `min_lamports`): the shortfall plus 1 SOL.
uint64_t top_up_amount(uint64_t balance, uint64_t min_lamports);
//! The balance at which a top-up of `top_up` to a payer that held `balance` counts as landed: the
//! old balance plus half the amount (remainder dropped), at most the largest balance.
uint64_t top_up_target(uint64_t balance, uint64_t top_up);
//! The minimum balance a cycle with `deposits_per_cycle` deposits asks for.
uint64_t cycle_min_lamports(uint32_t deposits_per_cycle);

}  // namespace velkor::funding
