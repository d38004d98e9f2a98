/*
 * Checks two merkle-sync rules through table cases. The first is epoch_step's verdict for a pair
 * of epochs, with needs_reset applied to that verdict. The second is stored_epoch's reading of a
 * u64 from account data. The cases pin where each step begins and the wrap-around edges at 0 and
 * UINT64_MAX.
 */
#include "tools/velkor/rules/merkle_sync_rules.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/velkor/testing/rules_testing.hpp"

namespace velkor {
namespace {

TEST(MerkleSyncRules, epoch_step_decides_the_reset) {
    using merkle_sync::EpochStep;
    struct Case {
        uint64_t z;
        std::optional<uint64_t> s;
        EpochStep step;
        bool reset;
    };
    // By these cases, a missing s gives NotInitialized, an s at or above z gives Wiped, an s
    // exactly one below z gives Next, and anything lower gives NonSequential; only NotInitialized
    // and Next need no reset.
    const std::vector<Case> cases = {
        {7, std::nullopt, EpochStep::NotInitialized, false},
        {7, 7, EpochStep::Wiped, true},  // equal epochs count as a wiped cluster
        {7, 8, EpochStep::Wiped, true},
        {0, 0, EpochStep::Wiped, true},
        {7, 6, EpochStep::Next, false},
        {7, 5, EpochStep::NonSequential, true},
        {UINT64_MAX, UINT64_MAX - 1, EpochStep::Next, false},
        {1, UINT64_MAX, EpochStep::Wiped, true},  // s + 1 would wrap to 0
        {UINT64_MAX, 0, EpochStep::NonSequential, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("z={} s={}", c.z, c.s ? std::to_string(*c.s) : "none"));
        EXPECT_EQ(merkle_sync::epoch_step(c.z, c.s), c.step);
        EXPECT_EQ(merkle_sync::needs_reset(merkle_sync::epoch_step(c.z, c.s)), c.reset);
    }
}

TEST(MerkleSyncRules, stored_epoch_needs_sixteen_bytes) {
    std::vector<uint8_t> data(16);
    testing::put_u64(data, 8, 0x0102030405060708);
    EXPECT_EQ(merkle_sync::stored_epoch(data), 0x0102030405060708u);
    data.push_back(0xff);
    EXPECT_EQ(merkle_sync::stored_epoch(data), 0x0102030405060708u);
    // The epoch sits at bytes 8..16, so 16 bytes are enough and a 17th is ignored, while 0, 8 or
    // 15 bytes give no epoch.
    for (size_t size : {0, 8, 15})
        EXPECT_EQ(merkle_sync::stored_epoch(std::vector<uint8_t>(size, 1)), std::nullopt);
}

}  // namespace
}  // namespace velkor
