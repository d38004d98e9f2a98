/*
 * Tests run_modes against the fake Zelora and Solana nodes of SimTest. Each test sets flags on
 * config_, builds the context, drives the coroutine to its end with run, then checks the returned
 * AfterModes or error and the captured log lines. run_failing makes every node call fail once the
 * context exists. This lets the tests check that fatal modes stop the run with one ERROR line,
 * that minting never does, and that a failure skips the later modes.
 */
#include "tools/velkor/driver/modes.hpp"

#include <gtest/gtest.h>

#include "tools/velkor/testing/bridge_testing.hpp"
#include "tools/velkor/testing/testing.hpp"
#include "tools/velkor/testing/wire_testing.hpp"

namespace velkor {
namespace {

using testing::LogLine;
using testing::SimTest;
using velkor_fake_node::Reply;

// The rule line: 46 "=" characters.
const std::string kRuleText = "==============================================";

class ModesTest : public SimTest {
  protected:
    //! Runs the modes of `config_` with both nodes failing every call made after the context is
    //! built, so that every bridge operation fails.
    [[nodiscard]] Result<AfterModes> run_failing() {
        auto context = this->context();
        EXPECT_NE(context, nullptr);
        // EXPECT_NE has already recorded the test failure; returning an error also makes the
        // caller's check on has_value fail, rather than letting the test dereference null.
        if (!context) return fail("no context");
        const Reply failure = Reply::error(R"({"code":-32603,"message":"Internal error"})");
        zelora_.reply_all(failure);
        solana_.reply_all(failure);
        return run(run_modes(*context));
    }

    // Keeps only the ERROR-level lines; a failing fatal mode is expected to add exactly one.
    std::vector<LogLine> errors() const {
        std::vector<LogLine> out;
        for (const LogLine& line : logs_.lines())
            if (line.level == spdlog::level::err) out.push_back(line);
        return out;
    }
    // Matches at the start of a line only, so it proves that a skipped mode never logged its
    // success or failure line.
    bool logged_starting(const std::string& prefix) const {
        for (const LogLine& line : logs_.lines())
            if (line.text.starts_with(prefix)) return true;
        return false;
    }
};

TEST_F(ModesTest, no_flag_goes_straight_to_the_cycles_without_a_line) {
    auto context = this->context();
    ASSERT_NE(context, nullptr);
    // The requests are counted after the context is built, so the equality below shows that the
    // modes themselves sent no request to either node.
    const size_t requests_before = zelora_.request_count() + solana_.request_count();
    auto after = run(run_modes(*context));
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(*after, AfterModes::Cycles);
    EXPECT_TRUE(logs_.lines().empty());
    EXPECT_EQ(zelora_.request_count() + solana_.request_count(), requests_before);
}

TEST_F(ModesTest, the_minting_block_is_framed_and_never_fatal) {
    config_.init_minting = true;
    auto after = run_failing();
    ASSERT_TRUE(after.has_value()) << after.error().message();
    EXPECT_EQ(*after, AfterModes::Cycles);
    const auto texts = logs_.texts();
    // At least five lines: the empty line, the rule, the title and the rule, then the closing
    // empty line after whatever the minting set-up logged.
    ASSERT_GE(texts.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + 4),
              (std::vector<std::string>{"", kRuleText, "  Initializing Minting Infrastructure", kRuleText}));
    EXPECT_EQ(texts.back(), "");
    // Even with every node call failing, the minting set-up logs nothing at error level and the
    // run still goes on to the cycles.
    EXPECT_TRUE(errors().empty());
}

// A synchronisation that succeeds: Solana's merkle-root state holds epoch 6, Zelora has three
// validators' signatures over a root and a proof for the aggregate key.
TEST_F(ModesTest, a_successful_sync_is_reported_and_the_run_goes_on) {
    // An 80-byte zeroed account body with 6 written as a u64 at byte offset 8; this is the epoch
    // the test's comment names.
    std::vector<uint8_t> state(80, 0);
    testing::put_u64(state, 8, 6);
    const auto bank = Pubkey::from_str(config_.solana_bank_program_id).value();
    solana_.reply("getAccountInfo", testing::account_reply(state, bank.display()));
    const auto& validators = testing::three_validators();
    zelora_.reply("getBlsMerkleRootSignatures",
                  Reply::result(testing::envelope(fmt::format(
                      R"({{"merkle_root":"{}","epoch":9,"bls_pubkeys":{},"bls_signatures":{},"bump":254}})",
                      testing::b58(testing::counting_bytes(0x40)), testing::json_texts(validators.pubkeys),
                      testing::json_texts(validators.signatures)))));
    zelora_.reply("getBlsMerkleProof",
                  Reply::result(testing::envelope(
                      fmt::format(R"({{"leaf_index":3,"proof_hashes":{},"epoch":7}})",
                                  testing::json_texts({testing::b58(testing::counting_bytes(0xa0))})))));
    config_.sync_merkle_root = true;
    auto context = this->context();
    ASSERT_NE(context, nullptr);
    auto after = run(run_modes(*context));
    ASSERT_TRUE(after.has_value()) << after.error().message();
    EXPECT_EQ(*after, AfterModes::Cycles);
    const auto texts = logs_.texts();
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ(texts.front(), "");
    // The last two lines are the success line and the block's closing empty line.
    EXPECT_EQ(std::vector<std::string>(texts.end() - 2, texts.end()),
              (std::vector<std::string>{"Merkle root sync completed successfully!", ""}));
    EXPECT_TRUE(errors().empty());
    // The update reached Solana.
    EXPECT_FALSE(requests(solana_, "sendTransaction").empty());
}

// A failing fatal mode: its ERROR line carries the error's message, which ends the run.
TEST_F(ModesTest, a_failing_mode_logs_its_error_and_ends_the_run_with_it) {
    struct Case {
        const char* name;
        // A pointer to a member lets one loop turn on a different Config field for each case.
        bool Config::*flag;
        std::string prefix;
        std::string message;
    };
    const std::string internal_error = "RPC response error -32603: Internal error; ";
    const std::vector<Case> cases = {
        {"sync", &Config::sync_merkle_root, "Failed to sync merkle root: ", internal_error},
        {"withdrawal", &Config::test_withdrawal, "Withdrawal test failed: ",
         "User has no tokens to withdraw. Run a deposit first with --init-minting flag"},
        {"e2e", &Config::test_e2e, "End-to-end test failed: ",
         "Failed to read token balance before the deposit after 30 attempts: AccountNotFound: "
         "pubkey=HqRVoXzULX8Gqb8wW6dTLrMbrKgXHuQid75642jJ88Sn: " +
             internal_error},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // config_ persists between the loop's cases, so all three flags are cleared before one is
        // set; otherwise an earlier case's flag would run its mode first.
        config_.sync_merkle_root = config_.test_withdrawal = config_.test_e2e = false;
        config_.*c.flag = true;
        auto after = run_failing();
        ASSERT_FALSE(after.has_value());
        const auto lines = errors();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(after.error().message(), c.message);
        // The single ERROR line is the prefix followed by the returned error's message, so the
        // logged text and the returned error must agree.
        EXPECT_EQ(lines[0].text, c.prefix + c.message);
        EXPECT_EQ(logs_.texts().front(), "");
        // The first line is the block's opening empty line at info level, logged before the mode
        // is awaited.
        EXPECT_EQ(logs_.lines().front().level, spdlog::level::info);
    }
}

TEST_F(ModesTest, minting_then_the_end_to_end_test) {
    config_.init_minting = true;
    config_.test_e2e = true;
    auto after = run_failing();
    ASSERT_FALSE(after.has_value());
    const auto texts = logs_.texts();
    ASSERT_GE(texts.size(), 7u);
    EXPECT_EQ(texts[2], "  Initializing Minting Infrastructure");
    // The minting block's closing empty line, then the end-to-end block's opening one.
    const auto error = std::find_if(texts.begin(), texts.end(), [](const std::string& t) {
        return t.starts_with("End-to-end test failed: ");
    });
    ASSERT_NE(error, texts.end());
    // The error line comes after the four framing lines and the opening empty line, so the minting
    // block ran first and did not stop the end-to-end test.
    EXPECT_GT(error - texts.begin(), 4);
    EXPECT_EQ(errors().size(), 1u);
    // The end-to-end test failed, so its completion line must never appear.
    EXPECT_FALSE(logged_starting("End-to-end test completed"));
}

TEST_F(ModesTest, a_fatal_mode_skips_the_later_ones) {
    struct Case {
        const char* name;
        bool sync, withdrawal, e2e;
        std::string failed;
        std::vector<std::string> not_run;
    };
    const std::vector<Case> cases = {
        {"sync before withdrawal and e2e",
         true,
         true,
         true,
         "Failed to sync merkle root: ",
         {"Withdrawal test", "End-to-end test"}},
        {"withdrawal before e2e", false, true, true, "Withdrawal test failed: ", {"End-to-end test"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        config_.sync_merkle_root = c.sync;
        config_.test_withdrawal = c.withdrawal;
        config_.test_e2e = c.e2e;
        // In each case the first asked-for fatal mode fails, and the modes named in not_run must
        // leave no line at all.
        auto after = run_failing();
        ASSERT_FALSE(after.has_value());
        ASSERT_EQ(errors().size(), 1u);
        EXPECT_TRUE(errors()[0].text.starts_with(c.failed)) << errors()[0].text;
        for (const std::string& other : c.not_run) EXPECT_FALSE(logged_starting(other)) << other;
    }
}

}  // namespace
}  // namespace velkor
