/*
 * Arithmetic for the payer top-up: the amount sent, the balance that counts as landed and each
 * cycle's minimum.
 */
#include "tools/velkor/rules/funding_rules.hpp"

#include <limits>

namespace velkor::funding {

uint64_t top_up_amount(uint64_t balance, uint64_t min_lamports) {
    // Example: balance 40,000,000 and minimum 100,000,000 give 60,000,000 + 1,000,000,000 =
    // 1,060,000,000.
    return (min_lamports - balance) + kTopUpExtra;
}

uint64_t top_up_target(uint64_t balance, uint64_t top_up) {
    // The odd lamport is dropped: 1,000,000,001 halves to 500,000,000.
    const uint64_t half = top_up / 2;
    return balance > std::numeric_limits<uint64_t>::max() - half ? std::numeric_limits<uint64_t>::max()
                                                                 : balance + half;
}

uint64_t cycle_min_lamports(uint32_t deposits_per_cycle) {
    // Widened to 64 bits before multiplying, so UINT32_MAX deposits stay exact.
    return uint64_t{deposits_per_cycle} * kLamportsPerDeposit + kStartupMinLamports;
}

}  // namespace velkor::funding
