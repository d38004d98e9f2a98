#pragma once
// The run's statistics: six counters shared by the main body and the context, each updated
// atomically on its own (no snapshot across counters).

#include <atomic>
#include <cstdint>
#include <string>

namespace velkor {

struct SimStats {
    std::atomic<uint64_t> total_deposits = 0;
    std::atomic<uint64_t> successful_deposits = 0;
    std::atomic<uint64_t> failed_deposits = 0;  //!< never printed
    std::atomic<uint64_t> current_epoch = 0;    //!< replaced, not added to
    std::atomic<uint64_t> epoch_transitions = 0;
    std::atomic<uint64_t> total_lamports_deposited = 0;

    //! "Deposits: 2/3 successful, Total SOL: 0.002000, Epoch: 7, Transitions: 1"
    std::string summary() const;
};

}  // namespace velkor
