#include "tools/velkor/rules/funding_rules.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace velkor::funding {
namespace {

TEST(FundingRules, top_up_amounts_targets_and_cycle_minimums) {
    // The shortfall plus 1 SOL.
    EXPECT_EQ(top_up_amount(40'000'000, 100'000'000), 1'060'000'000u);
    EXPECT_EQ(top_up_amount(0, 100'000'000), 1'100'000'000u);
    EXPECT_EQ(top_up_amount(99'999'999, 100'000'000), 1'000'000'001u);

    struct Target {
        uint64_t balance, top_up, expected;
    };
    const std::vector<Target> targets = {
        {40'000'000, 1'060'000'000, 570'000'000},
        {0, 1'000'000'001, 500'000'000},  // the remainder of the half is dropped
        {2'900'000'000, 1'100'000'000, 3'450'000'000},
        {UINT64_MAX - 10, 1'000'000'000, UINT64_MAX},  // no wrap-around
    };
    for (const Target& t : targets) EXPECT_EQ(top_up_target(t.balance, t.top_up), t.expected) << t.balance;

    EXPECT_EQ(cycle_min_lamports(0), 100'000'000u);
    EXPECT_EQ(cycle_min_lamports(1), 105'000'000u);
    EXPECT_EQ(cycle_min_lamports(3), 115'000'000u);
    // Computed in 64 bits from the 32-bit option.
    EXPECT_EQ(cycle_min_lamports(UINT32_MAX), 4'294'967'295ull * 5'000'000 + 100'000'000);
}

}  // namespace
}  // namespace velkor::funding
