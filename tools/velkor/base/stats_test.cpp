/*
 * Checks the summary line against fixed counter values, one case at a time.
 */
#include "tools/velkor/base/stats.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace velkor {
namespace {

TEST(Stats, summary_cases) {
    struct Case {
        // The field order here sets how each case below reads, not the order SimStats declares.
        uint64_t successful, total, failed, epoch, transitions, lamports;
        std::string expected;
    };
    // The cases cover all zeros, lamports rounded to six decimals, a failed count that must not
    // appear, and the largest epoch printed in full.
    const std::vector<Case> cases = {
        {0, 0, 0, 0, 0, 0, "Deposits: 0/0 successful, Total SOL: 0.000000, Epoch: 0, Transitions: 0"},
        {2, 3, 1, 7, 1, 2'000'000, "Deposits: 2/3 successful, Total SOL: 0.002000, Epoch: 7, Transitions: 1"},
        {1, 1, 0, 0, 0, 1'234'567'890,
         "Deposits: 1/1 successful, Total SOL: 1.234568, Epoch: 0, Transitions: 0"},
        // The failed counter is never shown.
        {0, 5, 99, 3, 2, 0, "Deposits: 0/5 successful, Total SOL: 0.000000, Epoch: 3, Transitions: 2"},
        {0, 0, 0, UINT64_MAX, 0, 0,
         "Deposits: 0/0 successful, Total SOL: 0.000000, Epoch: 18446744073709551615, Transitions: 0"},
    };
    for (const Case& c : cases) {
        // A fresh SimStats per case carries no counter over from an earlier case.
        SimStats stats;
        stats.successful_deposits = c.successful;
        stats.total_deposits = c.total;
        stats.failed_deposits = c.failed;
        stats.current_epoch = c.epoch;
        stats.epoch_transitions = c.transitions;
        stats.total_lamports_deposited = c.lamports;
        EXPECT_EQ(stats.summary(), c.expected);
    }
}

}  // namespace
}  // namespace velkor
