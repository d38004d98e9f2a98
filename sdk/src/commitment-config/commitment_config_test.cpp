/*
 * Checks that an absent level falls back to Finalized, as a default CommitmentConfig does, and
 * that each level displays in lowercase and debugs as its variant name.
 */
#include "sdk/src/commitment-config/commitment_config.hpp"

#include <gtest/gtest.h>

namespace zelora_sdk::commitment_config {
namespace {

TEST(CommitmentConfig, absent_level_is_finalized) {
    EXPECT_EQ(level_or_default(std::nullopt), Commitment::Finalized);
    // A given level passes through unchanged, even the weakest.
    EXPECT_EQ(level_or_default(Commitment::Processed), Commitment::Processed);
    EXPECT_TRUE(CommitmentConfig{}.is_finalized());
}

TEST(CommitmentConfig, level_texts) {
    struct Case {
        Commitment level;
        std::string_view display;
        std::string_view debug;
    };
    const Case cases[] = {
        {Commitment::Processed, "processed", "Processed"},
        {Commitment::Confirmed, "confirmed", "Confirmed"},
        {Commitment::Finalized, "finalized", "Finalized"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(display(c.level), c.display);
        EXPECT_EQ(debug(c.level), c.debug);
    }
}

}  // namespace
}  // namespace zelora_sdk::commitment_config
