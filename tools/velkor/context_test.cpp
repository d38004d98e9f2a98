/*
 * Tests SimContext over the fake nodes of the SimTest fixture. Building it must give the Zelora
 * payer key pair 2 and log key pair 4's public key as the minter authority. The health check must
 * report both nodes healthy, with the epoch, slot and balances that the fakes serve.
 */
#include "tools/velkor/context.hpp"

#include <gtest/gtest.h>

#include "tools/velkor/testing.hpp"

namespace velkor {
namespace {

using testing::SimTest;

class ContextTest : public SimTest {};

TEST_F(ContextTest, builds_over_the_fake_nodes_and_logs_the_minter_authority) {
    auto context = make_context();
    ASSERT_TRUE(context.has_value()) << context.error().message();
    EXPECT_EQ((*context)->zelora_payer.pubkey(), testing::keypair(2).pubkey());
    EXPECT_TRUE(logs_.has(spdlog::level::info,
                          "Minter authority pubkey: " + testing::keypair(4).pubkey().display()));
}

TEST_F(ContextTest, health_check_reads_both_nodes) {
    auto context = this->context();
    const HealthStatus health = run(context->check_health());
    EXPECT_TRUE(health.zelora_healthy);
    EXPECT_TRUE(health.solana_healthy);
    EXPECT_EQ(health.epoch, 7u);
    EXPECT_EQ(health.slot, 225u);
    EXPECT_EQ(health.solana_balance, 5'000'000'000u);
    EXPECT_EQ(health.zelora_balance, 5'000'000'000u);
}

}  // namespace
}  // namespace velkor
