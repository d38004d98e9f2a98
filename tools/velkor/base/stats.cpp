/*
 * Formats the run's counters into one line; each counter is loaded on its own, so the line can mix
 * moments.
 */
#include "tools/velkor/base/stats.hpp"

#include <fmt/format.h>

namespace velkor {

std::string SimStats::summary() const {
    const uint64_t successful = successful_deposits.load();
    const uint64_t total = total_deposits.load();
    const uint64_t lamports = total_lamports_deposited.load();
    const uint64_t epoch = current_epoch.load();
    const uint64_t transitions = epoch_transitions.load();
    // Lamports over 1e9 give SOL at six decimals: 1,234,567,890 shows as 1.234568.
    return fmt::format("Deposits: {}/{} successful, Total SOL: {:.6f}, Epoch: {}, Transitions: {}",
                       successful, total, static_cast<double>(lamports) / 1e9, epoch, transitions);
}

}  // namespace velkor
