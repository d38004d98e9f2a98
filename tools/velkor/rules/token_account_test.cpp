/*
 * Tests the token-account rules: the balance's length threshold and the unread case, and that only
 * a missing-account mark equal to the queried address counts as no account.
 */
#include "tools/velkor/rules/token_account.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tools/velkor/testing/rules_testing.hpp"

namespace velkor {
namespace {

TEST(TokenAccount, token_balance_needs_more_than_96_bytes) {
    // 97 bytes, one past the threshold, with 4242 at bytes 64..72.
    std::vector<uint8_t> data(97, 0);
    testing::put_u64(data, 64, 4242);
    EXPECT_EQ(token_account::token_account_balance(std::span<const uint8_t>(data)), 4242u);
    // Cutting to 96 bytes leaves the balance bytes in place but gives 0.
    data.resize(96);
    EXPECT_EQ(token_account::token_account_balance(std::span<const uint8_t>(data)), 0u);
    EXPECT_EQ(token_account::token_account_balance(std::nullopt), 0u);
}

TEST(TokenAccount, only_a_mark_for_the_address_means_no_account) {
    const zelora_pubkey::Pubkey address = testing::keypair(3).pubkey();
    struct Case {
        std::string name;
        std::optional<zelora_pubkey::Pubkey> missing_account;
        bool missing;
    };
    const std::vector<Case> cases = {
        {"marked with the address", address, true},
        // A failed request, or any other error, carries no mark.
        {"no mark", std::nullopt, false},
        {"marked with another address", testing::keypair(4).pubkey(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(token_account::account_not_found(c.missing_account, address), c.missing);
    }
}

}  // namespace
}  // namespace velkor
