/*
 * Table tests for the e2e rules: lamport conversion saturating at both ends, strict u64 reading of
 * token amount texts, and the saturating expected balance together with the "unknown" fallback.
 */
#include "tools/velkor/rules/e2e_rules.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace velkor {
namespace {

TEST(E2eRules, sol_amounts_saturate_into_lamports) {
    struct Case {
        double sol;
        uint64_t lamports;
    };
    // 0.0000000015 SOL is 1.5 lamports and is cut to 1, while 0.0, -0.5 and NaN all take the
    // return-0 branch.
    const std::vector<Case> cases = {
        {0.1, 100'000'000},
        {1.0, 1'000'000'000},
        {0.0, 0},
        {-0.5, 0},
        {std::nan(""), 0},
        {1e30, std::numeric_limits<uint64_t>::max()},
        {std::numeric_limits<double>::infinity(), std::numeric_limits<uint64_t>::max()},
        {18446744073.709551615, std::numeric_limits<uint64_t>::max()},  // 2^64 after rounding
        {0.0000000015, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sol);
        EXPECT_EQ(e2e::lamports_from_sol(c.sol), c.lamports);
    }
}

TEST(E2eRules, token_amount_texts_read_as_u64_or_zero) {
    struct Case {
        std::string text;
        uint64_t value;
    };
    // "18446744073709551616" is 2^64, one more than the largest u64, so from_chars reports it out
    // of range and it reads as 0; in "1.5" the read stops at the dot.
    const std::vector<Case> cases = {{"100000000", 100'000'000},
                                     {"0", 0},
                                     {"", 0},
                                     {"abc", 0},
                                     {"12abc", 0},
                                     {"-5", 0},
                                     {"18446744073709551615", UINT64_MAX},
                                     {"18446744073709551616", 0},
                                     {" 5", 0},
                                     {"1.5", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(e2e::token_amount(c.text), c.value);
    }
}

TEST(E2eRules, the_expected_balance_adds_the_deposit_to_what_was_there) {
    EXPECT_EQ(e2e::expected_balance(0, 1000), 1000u);
    EXPECT_EQ(e2e::expected_balance(5000, 1000), 6000u);
    // UINT64_MAX - 10 plus 1000 would wrap around, so the sum stops at UINT64_MAX.
    EXPECT_EQ(e2e::expected_balance(UINT64_MAX - 10, 1000), UINT64_MAX);
    EXPECT_EQ(e2e::or_unknown(std::nullopt), "unknown");
    EXPECT_EQ(e2e::or_unknown("boom"), "boom");
}

}  // namespace
}  // namespace velkor
