/*
 * Tests the cycle loop against fake Zelora and Solana nodes and a recording clock. Each test sets
 * `config_`, gives the nodes fixed or scripted replies, and runs either the bare cycles through
 * `cycles` or the whole `run_cycle_loop`. It then checks the logged lines and levels, the recorded
 * pauses and the requests each node received. Shutdown is driven through watch channels: a test
 * sends before the first cycle, during a cycle's signature check or during a wait. Timers that
 * only cancellation should end are bounded in runtime turns, so a loop that never cancels them
 * fails instead of hanging.
 */
#include "tools/velkor/driver/loop.hpp"

#include <gtest/gtest.h>

#include <atomic>

#include "tools/velkor/testing/testing.hpp"
#include "tools/velkor/testing/wire_testing.hpp"

namespace velkor {
namespace {

using namespace std::chrono_literals;
using testing::LogLine;
using testing::RecordingTime;
using testing::SimTest;
using velkor_fake_node::Reply;
using velkor_runtime::Task;

// The signature replies carry this root; the cycle line shows only its first 16 characters
// followed by "...".
constexpr const char* kRoot = "7DdTumvv5GyZ5kv1yo2TPSXvjZbPxsc8VnBbwCAh9Xv1";
// The statistics of a run in epoch 7 without deposits or transitions.
const std::string kQuietSummary = "Deposits: 0/0 successful, Total SOL: 0.000000, Epoch: 7, Transitions: 0";

// The reply's own epoch is 0 and its key list stays empty, so the cycle line's epoch and signature
// count cannot come from those fields; the count comes from the `signatures` entries "sig0" to
// "sig{n-1}".
std::string merkle_reply(const std::string& root, size_t signatures) {
    nlohmann::json reply = {{"merkle_root", root},
                            {"epoch", 0},
                            {"bls_pubkeys", nlohmann::json::array()},
                            {"bls_signatures", nlohmann::json::array()},
                            {"bump", 254}};
    for (size_t i = 0; i < signatures; ++i) reply["bls_signatures"].push_back("sig" + std::to_string(i));
    // Signature replies are wrapped with `testing::envelope`, unlike the epoch replies below,
    // which are passed bare.
    return testing::envelope(reply.dump());
}

std::string epoch_reply(uint64_t epoch) {
    // Doubled braces are literal braces for fmt; for epoch 7 the absolute slot is 7 * 32 + 1 =
    // 225, slot 1 of a 32-slot epoch.
    return fmt::format(
        R"({{"epoch":{},"slotIndex":1,"slotsInEpoch":32,"absoluteSlot":{},"blockHeight":200}})", epoch,
        epoch * 32 + 1);
}

// The epochs the signature checks asked for, in order.
std::vector<std::string> merkle_epochs(const std::vector<velkor_fake_node::Request>& requests) {
    std::vector<std::string> out;
    // The whole params array is kept as JSON text, so a check for epoch 7 reads back as ["7"],
    // with the epoch sent as a string.
    for (const auto& r : requests) out.push_back(nlohmann::json::parse(r.body)["params"].dump());
    return out;
}

class LoopTest : public SimTest {
  protected:
    // The defaults give one monitor-only cycle whose signature check succeeds with three
    // signatures; any deposit a test enables fails on the account read before it is submitted.
    LoopTest() {
        zelora_.reply("getBlsMerkleRootSignatures", Reply::result(merkle_reply(kRoot, 3)));
        // Deposits end with an error before their submission: the recipient's deposit addresses
        // cannot be read.
        zelora_.reply("getAccountInfo", Reply::error(R"({"code":-32603,"message":"Internal error"})"));
        config_.monitor_only = true;
        config_.max_cycles = 1;
    }

    //! Runs the cycles with the shutdown channel `shutdown` (a fresh one when none).
    void cycles(std::optional<uint64_t> startup_epoch,
                std::optional<velkor_runtime::WatchReceiver<bool>> shutdown = std::nullopt) {
        // The context must outlive the run; it lives in this local until `run` returns, and
        // `context_` points at it only for that span.
        auto context = this->context();
        ASSERT_NE(context, nullptr);
        context_ = context.get();
        // The fresh channel's sender stays in `channel` for the whole run and never sends, so
        // without a given receiver only the cycle limit ends the run.
        auto channel = velkor_runtime::watch_channel(false);
        run(run_cycles(*context, startup_epoch, shutdown ? *shutdown : channel.second));
        context_ = nullptr;
    }

    //! The final block with `summary` as its last line.
    static std::vector<std::string> final_statistics(const std::string& summary) {
        // Five lines in all: an empty line, the rule, the heading, the rule and the summary; the
        // interrupt test compares exactly the last five logged lines with this.
        const std::string rule = "==============================================";
        return {"", rule, "  FINAL STATISTICS", rule, summary};
    }
    // Cases inside one test share these counters, so each case zeroes them first; otherwise
    // deposit and transition counts would add up across cases.
    void reset_stats() {
        for (auto* counter :
             {&stats_->total_deposits, &stats_->successful_deposits, &stats_->failed_deposits,
              &stats_->current_epoch, &stats_->epoch_transitions, &stats_->total_lamports_deposited})
            counter->store(0);
    }
    // Counts only timer pauses of exactly `seconds`, so a case checks its own interval and not
    // every pause.
    size_t timers(uint64_t seconds) const {
        return time_->count(RecordingTime::Kind::Timer, std::chrono::seconds(seconds));
    }

    //! A timer that only the loop's cancellation should end: false when it does. The loop is given
    //! a bound in turns of the runtime, not in time; a loop that never cancels it finds it ended as
    //! if its time had run out (true), counted in `uncancelled_`, so the test fails instead of
    //! hanging.
    velkor_runtime::Task<bool> until_cancelled() {
        // Each zero-length sleep gives the runtime one turn; a false result means the sleep was
        // cancelled, which is how the loop's cancellation reaches this timer.
        for (int turn = 0; turn < kTurnsBeforeTimerEnds; ++turn)
            if (!co_await velkor_runtime::sleep_for(Duration::zero())) co_return false;
        // Reached only when no cancellation came in all the turns; tests expect this count to stay
        // 0.
        ++uncancelled_;
        co_return true;
    }
    // Far more turns than a cancellation needs on a loaded machine (it lands on the first), few enough
    // that a loop which never cancels fails in seconds, long before CTest's time-out.
    static constexpr int kTurnsBeforeTimerEnds = 5'000'000;
    std::atomic<int> uncancelled_ = 0;

    const SimContext* context_ = nullptr;
};

// With the startup epoch 7 and no epoch replies, the cycle keeps epoch 7 for its signature check
// and its statistics.
TEST_F(LoopTest, one_monitor_only_cycle_logs_its_lines_waits_once_and_ends_with_the_statistics) {
    cycles(7);
    std::vector<std::string> expected = {
        "",
        "Starting simulation...",
        "",
        "=== Cycle 1 ===",
        "Merkle root: epoch=7, signatures=3, root=7DdTumvv5GyZ5kv1...",
        "Stats: Deposits: 0/0 successful, Total SOL: 0.000000, Epoch: 7, Transitions: 0",
        "Waiting 30s until next cycle...",
        "Reached maximum cycles (1)"};
    // The "Reached maximum cycles" line comes after the wait, so the final statistics directly
    // follow it.
    for (auto& line : final_statistics(kQuietSummary)) expected.push_back(line);
    EXPECT_EQ(logs_.texts(), expected);
    // Every line of a quiet cycle, the statistics block included, is logged at info level.
    for (const LogLine& line : logs_.lines()) EXPECT_EQ(line.level, spdlog::level::info) << line.text;
    // The full wait follows the last cycle, on a runtime timer.
    EXPECT_EQ(time_->pauses(), (std::vector<RecordingTime::Pause>{{RecordingTime::Kind::Timer, 30s}}));
    EXPECT_EQ(merkle_epochs(requests(zelora_, "getBlsMerkleRootSignatures")),
              std::vector<std::string>{R"(["7"])"});
    // Monitor-only: no top-up, no deposit.
    EXPECT_EQ(requests(zelora_, "getBalance").size(), 0u);
    EXPECT_EQ(requests(zelora_, "getAccountInfo").size(), 0u);
    EXPECT_EQ(stats_->current_epoch.load(), 7u);
}

TEST_F(LoopTest, the_cycle_limit_and_the_interval) {
    struct Case {
        uint64_t max_cycles;
        uint64_t interval;
        size_t cycles;
    };
    // A wait follows every cycle, the last one included, so the wait lines and the timers both
    // number `cycles`; an interval of 0 still logs "Waiting 0s" and records a zero timer.
    for (const Case c : {Case{1, 30, 1}, Case{3, 5, 3}, Case{2, 0, 2}}) {
        SCOPED_TRACE(c.max_cycles);
        config_.max_cycles = c.max_cycles;
        config_.cycle_interval_secs = c.interval;
        // The recorded pauses and logs build up across cases, so both are cleared before each run.
        time_->clear();
        logs_.clear();
        cycles(7);
        const auto texts = logs_.texts();
        EXPECT_EQ(std::count(texts.begin(), texts.end(),
                             fmt::format("Waiting {}s until next cycle...", c.interval)),
                  static_cast<long>(c.cycles));
        // Cycle N is logged once and cycle N+1 never, so the limit stops the loop exactly after N
        // cycles.
        EXPECT_EQ(std::count(texts.begin(), texts.end(), fmt::format("=== Cycle {} ===", c.cycles)), 1);
        EXPECT_EQ(std::count(texts.begin(), texts.end(), fmt::format("=== Cycle {} ===", c.cycles + 1)), 0);
        EXPECT_EQ(
            std::count(texts.begin(), texts.end(), fmt::format("Reached maximum cycles ({})", c.max_cycles)),
            1);
        EXPECT_EQ(timers(c.interval), c.cycles);
    }
}

TEST_F(LoopTest, an_interval_beyond_the_clock_waits_as_long_as_it_can) {
    // UINT64_MAX seconds is beyond what `Duration` can hold; the timer is capped at
    // `Duration::max()` while the log line still shows the configured number of seconds.
    config_.cycle_interval_secs = UINT64_MAX;
    cycles(7);
    EXPECT_EQ(time_->pauses(),
              (std::vector<RecordingTime::Pause>{{RecordingTime::Kind::Timer, Duration::max()}}));
    EXPECT_TRUE(logs_.has(spdlog::level::info, "Waiting 18446744073709551615s until next cycle..."));
}

// What the epoch reads of three cycles do to the transition lines, the statistics and the epoch the
// signature checks ask for.
TEST_F(LoopTest, epoch_transitions) {
    struct Case {
        const char* name;
        std::optional<uint64_t> startup;
        std::vector<Reply> epochs;  // one per cycle
        std::vector<std::string> transitions;
        uint64_t current_epoch;
        uint64_t transition_count;
        std::vector<std::string> asked;
    };
    const Reply failure = Reply::error(R"({"code":-32603,"message":"Internal error"})");
    auto epoch = [](uint64_t e) { return Reply::result(epoch_reply(e)); };
    // Each case gives three epoch replies, used in order, one per cycle. "asked" is the epoch each
    // cycle's signature check requests: the last epoch seen, which lags a refused read and follows
    // an accepted one. In the restarted-cluster case, reads of 3 and 4 are below the last seen 9
    // and are ignored, so the checks keep asking for 9 until 10 arrives. A failed read leaves the
    // last epoch as it was.
    const std::vector<Case> cases = {
        {"steady", 7, {epoch(7), epoch(7), epoch(7)}, {}, 7, 0, {R"(["7"])", R"(["7"])", R"(["7"])"}},
        {"one step",
         7,
         {epoch(7), epoch(8), epoch(8)},
         {"*** EPOCH TRANSITION: 7 -> 8 ***"},
         8,
         1,
         {R"(["7"])", R"(["8"])", R"(["8"])"}},
        {"no start-up epoch: 0 is the last seen",
         std::nullopt,
         {epoch(7), epoch(7), epoch(9)},
         {"*** EPOCH TRANSITION: 0 -> 7 ***", "*** EPOCH TRANSITION: 7 -> 9 ***"},
         9,
         2,
         {R"(["7"])", R"(["7"])", R"(["9"])"}},
        {"a restarted cluster going down is no transition",
         9,
         {epoch(3), epoch(4), epoch(10)},
         {"*** EPOCH TRANSITION: 9 -> 10 ***"},
         10,
         1,
         {R"(["9"])", R"(["9"])", R"(["10"])"}},
        {"failed reads are silent",
         7,
         {failure, epoch(8), failure},
         {"*** EPOCH TRANSITION: 7 -> 8 ***"},
         8,
         1,
         {R"(["7"])", R"(["8"])", R"(["8"])"}},
    };
    config_.max_cycles = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The epoch statistics must start from 0 in each case, or the transition count of the
        // previous case would carry over.
        reset_stats();
        zelora_.script("getEpochInfo", c.epochs);
        // The request log keeps earlier cases' requests; the count taken here is erased from the
        // front below, so only this case's requests are compared.
        const size_t asked_before = requests(zelora_, "getBlsMerkleRootSignatures").size();
        cycles(c.startup);
        std::vector<std::string> transitions;
        for (const LogLine& line : logs_.lines())
            if (line.text.starts_with("*** EPOCH")) transitions.push_back(line.text);
        EXPECT_EQ(transitions, c.transitions);
        EXPECT_EQ(stats_->current_epoch.load(), c.current_epoch);
        EXPECT_EQ(stats_->epoch_transitions.load(), c.transition_count);
        auto asked = merkle_epochs(requests(zelora_, "getBlsMerkleRootSignatures"));
        asked.erase(asked.begin(), asked.begin() + static_cast<long>(asked_before));
        EXPECT_EQ(asked, c.asked);
        // Without the flag no synchronisation is tried.
        EXPECT_FALSE(logs_.has(spdlog::level::info, "Syncing merkle root to Solana for new epoch..."));
    }
}

TEST_F(LoopTest, a_transition_with_sync_enabled_syncs_and_a_failure_is_a_warning) {
    // Only with this flag does a transition try a synchronisation; the two cycles read 7 (equal to
    // the startup epoch, no transition) and then 8.
    config_.sync_merkle_root = true;
    config_.max_cycles = 2;
    zelora_.script("getEpochInfo", {Reply::result(epoch_reply(7)), Reply::result(epoch_reply(8))});
    // Neither node knows the merkle-root state: the synchronisation cannot succeed.
    solana_.reply("getAccountInfo", Reply::error(R"({"code":-32603,"message":"Internal error"})"));
    zelora_.reply("getBlsMerkleRootSignatures",
                  Reply::error(R"({"code":-32603,"message":"Internal error"})"));
    // The failed synchronisation must not stop the loop; the run still reaches its second cycle
    // and the limit.
    cycles(7);
    const auto texts = logs_.texts();
    const auto transition = std::find(texts.begin(), texts.end(), "*** EPOCH TRANSITION: 7 -> 8 ***");
    ASSERT_NE(transition, texts.end());
    // The line after the transition must exist before it is read; the synchronisation line must
    // come right after the transition line.
    ASSERT_NE(transition + 1, texts.end());
    EXPECT_EQ(*(transition + 1), "Syncing merkle root to Solana for new epoch...");
    // Only one transition happens, so only one synchronisation is tried.
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Syncing merkle root to Solana for new epoch..."), 1);
    size_t warnings = 0;
    for (const LogLine& line : logs_.lines())
        warnings += line.level == spdlog::level::warn &&
                    line.text.starts_with("Failed to sync merkle root on epoch transition: ");
    EXPECT_EQ(warnings, 1u);
    // The loop went on to its end.
    EXPECT_TRUE(logs_.has(spdlog::level::info, "Reached maximum cycles (2)"));
}

TEST_F(LoopTest, merkle_signature_lines) {
    struct Case {
        const char* name;
        Reply reply;
        std::string line;
        spdlog::level::level_enum level;
    };
    // Roots longer than 16 characters are cut to 16; shorter ones are shown whole; an empty root
    // leaves just "...". The signature count is printed independently of the root.
    const std::vector<Case> cases = {
        {"a full root is cut to 16 characters", Reply::result(merkle_reply(kRoot, 0)),
         "Merkle root: epoch=7, signatures=0, root=7DdTumvv5GyZ5kv1...", spdlog::level::info},
        {"a short root is printed whole", Reply::result(merkle_reply("abc", 5)),
         "Merkle root: epoch=7, signatures=5, root=abc...", spdlog::level::info},
        {"an empty root", Reply::result(merkle_reply("", 1)), "Merkle root: epoch=7, signatures=1, root=...",
         spdlog::level::info},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Logs are not cleared between cases, but each case's expected line is distinct, so `has`
        // cannot match a line left by an earlier case.
        zelora_.reply("getBlsMerkleRootSignatures", c.reply);
        cycles(7);
        EXPECT_TRUE(logs_.has(c.level, c.line));
    }
}

TEST_F(LoopTest, a_failed_signature_check_is_a_warning_and_the_cycle_goes_on) {
    zelora_.reply("getBlsMerkleRootSignatures", Reply::error(R"({"code":-32000,"message":"no roots yet"})"));
    cycles(7);
    std::optional<LogLine> warning;
    for (const LogLine& line : logs_.lines())
        if (line.level == spdlog::level::warn) warning = line;
    ASSERT_TRUE(warning.has_value());
    // The warning nests the flow's message inside the loop's own prefix, then the error's text,
    // which names the request and carries the node's message.
    EXPECT_TRUE(
        warning->text.starts_with("Failed to check merkle signatures: Failed to get merkle signatures: Error "
                                  "{ request: Some(GetBlsMerkleRootSignatures)"))
        << warning->text;
    EXPECT_NE(warning->text.find("no roots yet"), std::string::npos);
    // The failed check still lets the cycle reach its wait.
    EXPECT_TRUE(logs_.has(spdlog::level::info, "Waiting 30s until next cycle..."));
}

// Calls the check directly on the context, outside any cycle, to show which reply fields it keeps.
TEST_F(LoopTest, check_merkle_signatures_keeps_the_epoch_asked_for) {
    zelora_.reply(
        "getBlsMerkleRootSignatures",
        Reply::result(testing::envelope(
            R"({"merkle_root":"root","epoch":99,"bls_pubkeys":["a","b"],"bls_signatures":["x","y","z","w"],"bump":1})")));
    auto context = this->context();
    ASSERT_NE(context, nullptr);
    // The reply says epoch 99 and lists two keys and four signatures; the status keeps the asked
    // epoch 12 and counts the four signatures.
    auto status = context->check_merkle_signatures(12);
    ASSERT_TRUE(status.has_value()) << status.error().message();
    EXPECT_EQ(status->merkle_root, "root");
    EXPECT_EQ(status->epoch, 12u);
    EXPECT_EQ(status->signature_count, 4u);
    EXPECT_EQ(merkle_epochs(requests(zelora_, "getBlsMerkleRootSignatures")),
              std::vector<std::string>{R"(["12"])"});
}

// Cycles that make deposits: the top-up asks for the cycle's minimum, then every deposit runs.
TEST_F(LoopTest, deposit_cycles_top_up_then_deposit_and_count_errors) {
    struct Case {
        uint32_t deposits;
        uint64_t balance;
        std::optional<uint64_t> airdrop;  // lamports asked for
    };
    // Balances sit at or one lamport under the top-up's minimum: with no deposits 100,000,000 is
    // enough and 99,999,999 is not. Both cases that top up ask for the same amount, whatever the
    // number of deposits.
    const std::vector<Case> cases = {
        {2, 110'000'000, std::nullopt},
        {3, 114'999'999, 1'000'000'001},
        // No deposits: the top-up still asks for 100,000,000.
        {0, 99'999'999, 1'000'000'001},
        {0, 100'000'000, std::nullopt},
    };
    config_.monitor_only = false;
    // Every airdrop fails, so each top-up that is needed ends in a warning, which lets the test
    // see that the deposits run anyway.
    zelora_.reply("requestAirdrop", Reply::error(R"({"code":-32600,"message":"rate limited"})"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.deposits);
        config_.deposits_per_cycle = c.deposits;
        zelora_.reply("getBalance", Reply::result(testing::envelope(std::to_string(c.balance))));
        reset_stats();
        const size_t airdrops_before = requests(zelora_, "requestAirdrop").size();
        cycles(7);
        const auto airdrops = requests(zelora_, "requestAirdrop");
        // A cycle asks for at most one airdrop, and none when the balance already reaches the
        // minimum.
        ASSERT_EQ(airdrops.size() - airdrops_before, c.airdrop ? 1u : 0u);
        std::vector<std::string> performing, errors, warnings;
        for (const LogLine& line : logs_.lines()) {
            if (line.text.starts_with("Performing deposit")) performing.push_back(line.text);
            if (line.level == spdlog::level::err) errors.push_back(line.text);
            if (line.level == spdlog::level::warn) warnings.push_back(line.text);
        }
        if (c.airdrop) {
            // The amount asked for is the request's second parameter.
            EXPECT_EQ(testing::request_param(airdrops.back(), 1), *c.airdrop);
            // A failed top-up is a warning; the deposits still run.
            ASSERT_FALSE(warnings.empty());
            EXPECT_TRUE(warnings.front().starts_with(
                "Failed to ensure Zelora balance: Failed to request Zelora airdrop: "))
                << warnings.front();
        }
        std::vector<std::string> expected_performing;
        for (uint32_t i = 1; i <= c.deposits; ++i)
            expected_performing.push_back(fmt::format("Performing deposit {} of {}...", i, c.deposits));
        EXPECT_EQ(performing, expected_performing);
        // Each deposit still fails on the constructor's failed account read, giving one error line
        // per deposit and one failed deposit each in the statistics.
        EXPECT_EQ(errors.size(), c.deposits);
        for (const std::string& e : errors) EXPECT_TRUE(e.starts_with("  ERROR: ")) << e;
        EXPECT_EQ(stats_->total_deposits.load(), c.deposits);
        EXPECT_EQ(stats_->failed_deposits.load(), c.deposits);
        EXPECT_EQ(stats_->successful_deposits.load(), 0u);
        EXPECT_TRUE(logs_.has(spdlog::level::info,
                              fmt::format("Stats: Deposits: 0/{} successful, Total SOL: 0.000000, "
                                          "Epoch: 7, Transitions: 0",
                                          c.deposits)));
    }
}

// What the loop logs for each way a deposit that reached its submission ends; the flow counts them.
TEST_F(LoopTest, deposit_outcomes_are_logged_by_their_kind) {
    // With this account reply the recipient's deposit addresses can be read, so each deposit goes
    // on to its Solana transaction and its submission.
    const Pubkey deposit_address = testing::keypair(21).pubkey();
    zelora_.reply("getAccountInfo", testing::account_reply(testing::deposit_addresses_data(deposit_address),
                                                           "daddaSkJHzai1p6u77S8gZQVaLnYgZzdA81LKxr2tPP"));
    struct Case {
        const char* name;
        Reply submit;
        spdlog::level::level_enum level;
        std::string line;  // "{sig}" stands for the first 16 characters of the Solana signature
        uint64_t successful;
    };
    // Only a submission answered "Submitted" counts as a success. Its line shows 1,000,000
    // lamports, the first 8 characters of the deposit address and the first 16 of the transaction
    // signature. A refusal or an error is a warning showing the quoted error text, and both
    // deposits count as failed.
    const std::vector<Case> cases = {
        {"submitted", Reply::result(testing::envelope(R"("Submitted")")), spdlog::level::info,
         "  SUCCESS: 1000000 lamports to " + deposit_address.display().substr(0, 8) + ", tx={sig}...", 2},
        {"refused", Reply::result(testing::envelope(R"("ValidationFailed")")), spdlog::level::warn,
         R"(  FAILED (Zelora submit): "Zelora did not accept the deposit: ValidationFailed")", 0},
        // The error text in its quoted form: quotes, backslashes and line ends escaped.
        {"submission error", Reply::error(R"({"code":-32603,"message":"bad \"x\" \\ here\nnext\tend"})"),
         spdlog::level::warn,
         R"(  FAILED (Zelora submit): "RPC response error -32603: bad \"x\" \\ here\nnext\tend; ")", 0},
    };
    config_.monitor_only = false;
    config_.deposits_per_cycle = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_stats();
        zelora_.reply("submitCrossChainDeposit", c.submit);
        const size_t submits_before = requests(zelora_, "submitCrossChainDeposit").size();
        const size_t sends_before = requests(solana_, "sendTransaction").size();
        cycles(7);
        const auto sends = requests(solana_, "sendTransaction");
        // Every case sends two Solana transactions, refused submissions included, so the Solana
        // send comes before the Zelora submission.
        ASSERT_EQ(sends.size() - sends_before, 2u);
        std::vector<std::string> outcomes;
        for (const LogLine& line : logs_.lines())
            if (line.text.starts_with("  SUCCESS") || line.text.starts_with("  FAILED") ||
                line.text.starts_with("  ERROR"))
                outcomes.push_back(line.text);
        std::vector<std::string> expected;
        // The expected lines are built from this run's own transactions in order, since the
        // signatures differ between runs.
        for (size_t i = sends_before; i < sends.size(); ++i) {
            const std::string line = testing::fill_in(
                c.line, "{sig}", testing::first_signature(sends[i], false)->display().substr(0, 16));
            expected.push_back(line);
            EXPECT_TRUE(logs_.has(c.level, line));
        }
        EXPECT_EQ(outcomes, expected);
        EXPECT_EQ(stats_->total_deposits.load(), 2u);
        EXPECT_EQ(stats_->successful_deposits.load(), c.successful);
        EXPECT_EQ(stats_->failed_deposits.load(), 2 - c.successful);
        // Each deposit goes to a recipient of its own: 32 random bytes.
        auto submits = requests(zelora_, "submitCrossChainDeposit");
        submits.erase(submits.begin(), submits.begin() + static_cast<long>(submits_before));
        ASSERT_EQ(submits.size(), 2u);
        std::vector<std::string> users;
        for (const auto& r : submits) {
            // The third submission parameter is the recipient; it must parse as a public key, and
            // the two deposits must use different ones.
            const std::string user = testing::request_param(r, 2);
            EXPECT_TRUE(Pubkey::from_str(user).has_value()) << user;
            users.push_back(user);
        }
        EXPECT_NE(users[0], users[1]);
    }
}

TEST_F(LoopTest, a_shutdown_before_the_first_cycle_goes_straight_to_the_statistics) {
    auto [sender, receiver] = velkor_runtime::watch_channel(false);
    // True is already on the channel before the loop starts; with no cycle limit only this ends
    // it.
    sender.send(true);
    config_.max_cycles = 0;
    cycles(7, receiver);
    // Only the start lines and the statistics are logged: no cycle ran, nothing was waited for and
    // no epoch was read.
    std::vector<std::string> expected = {"", "Starting simulation...", ""};
    for (auto& line : final_statistics(kQuietSummary)) expected.push_back(line);
    EXPECT_EQ(logs_.texts(), expected);
    EXPECT_TRUE(time_->pauses().empty());
    EXPECT_TRUE(requests(zelora_, "getEpochInfo").empty());
}

TEST_F(LoopTest, an_interrupt_during_the_wait_ends_it_at_once) {
    auto [sender, receiver] = velkor_runtime::watch_channel(false);
    config_.max_cycles = 2;
    // Only the interrupt, which comes while the timer runs, ends it.
    time_->on_timer([this, &sender](Duration) -> Task<bool> {
        sender.send(true);
        co_return co_await until_cancelled();
    });
    cycles(7, receiver);
    // Zero shows that the timer was cancelled rather than running out.
    EXPECT_EQ(uncancelled_, 0);
    const auto texts = logs_.texts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "=== Cycle 1 ==="), 1);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "=== Cycle 2 ==="), 0);
    // The run must end right after the interrupted wait: the last five lines are the statistics,
    // with no "Reached maximum cycles" line before them.
    std::vector<std::string> tail(texts.end() - 5, texts.end());
    EXPECT_EQ(tail, final_statistics(kQuietSummary));
    EXPECT_EQ(timers(30), 1u);
}

TEST_F(LoopTest, an_interrupt_during_a_cycle_lets_the_cycle_finish_then_the_wait_returns_at_once) {
    config_.max_cycles = 0;
    // Whichever of the timer and the channel is looked at first, the loop ends after this cycle.
    struct Case {
        bool channel_first;
        size_t timers;
    };
    // Both sides start in either order (the timer is recorded once); the recording time's timer
    // ends at once, the channel has changed already, and either way the loop ends.
    for (const Case& c : {Case{false, 1}, Case{true, 1}}) {
        SCOPED_TRACE(c.channel_first);
        // The toss sets whether the loop looks at the timer or the channel first; each run makes
        // one toss, and the first cycle's wait is recorded once either way.
        time_->set_toss(c.channel_first);
        auto [sender, receiver] = velkor_runtime::watch_channel(false);
        // The interrupt arrives during the signature check, in the middle of the cycle; the rest
        // of the cycle, its statistics line and its wait line are still logged.
        zelora_.respond("getBlsMerkleRootSignatures", [&sender](const velkor_fake_node::Request&) {
            sender.send(true);
            return Reply::result(merkle_reply(kRoot, 1));
        });
        time_->clear();
        cycles(7, receiver);
        const auto texts = logs_.texts();
        EXPECT_EQ(std::count(texts.begin(), texts.end(), "=== Cycle 2 ==="), 0);
        EXPECT_EQ(std::count(texts.begin(), texts.end(), "Waiting 30s until next cycle..."), 1);
        EXPECT_EQ(
            std::count(texts.begin(), texts.end(),
                       "Stats: Deposits: 0/0 successful, Total SOL: 0.000000, Epoch: 7, Transitions: 0"),
            1);
        EXPECT_EQ(timers(30), c.timers);
        EXPECT_EQ(time_->tosses(), 1u);
    }
}

TEST_F(LoopTest, a_false_on_the_channel_starts_the_next_cycle) {
    auto [sender, receiver] = velkor_runtime::watch_channel(false);
    config_.max_cycles = 2;
    std::atomic<int> waits = 0;
    // Only the change on the channel ends the first wait; the second ends at once.
    time_->on_timer([&](Duration) -> Task<bool> {
        // The counter is captured by reference, so only the first timer sends and waits for
        // cancellation.
        if (waits++ > 0) co_return true;
        sender.send(false);
        co_return co_await until_cancelled();
    });
    cycles(7, receiver);
    EXPECT_EQ(uncancelled_, 0);
    EXPECT_TRUE(logs_.has(spdlog::level::info, "=== Cycle 2 ==="));
    EXPECT_TRUE(logs_.has(spdlog::level::info, "Reached maximum cycles (2)"));
}

// The interrupt task: what it logs and sends for each way its wait ends.
TEST_F(LoopTest, the_interrupt_task) {
    struct Case {
        const char* name;
        std::expected<bool, std::string> outcome;
        bool sent;
        std::string stderr_text;
    };
    // A true outcome sends true and logs one line; a false outcome does nothing. An error goes to
    // standard error without calling `listening`, so `listens` stays false.
    const std::vector<Case> cases = {
        {"interrupt", true, true, ""},
        {"cancelled", false, false, ""},
        {"cannot listen", std::unexpected(std::string("Function not implemented")), false,
         "Failed to listen for Ctrl+C: Function not implemented\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        logs_.clear();
        auto [sender, receiver] = velkor_runtime::watch_channel(false);
        InterruptWait wait =
            [outcome = c.outcome](std::function<void()> listening) -> Task<std::expected<bool, std::string>> {
            if (outcome) listening();
            co_return outcome;
        };
        auto [listening, listens] = velkor_runtime::watch_channel(false);
        ::testing::internal::CaptureStderr();
        // Passing a clone keeps `sender`, and with it `receiver`, alive after the task ends, so
        // the value it sent can still be read.
        run(watch_for_interrupt(wait, sender.clone(), std::move(listening)));
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.stderr_text);
        EXPECT_EQ(receiver.borrow(), c.sent);
        EXPECT_EQ(logs_.has(spdlog::level::info, "Received shutdown signal"), c.sent);
        // The signal line is the only line the task logs; in the other cases it logs none.
        EXPECT_EQ(logs_.lines().size(), c.sent ? 1u : 0u);
        EXPECT_EQ(listens.borrow(), c.outcome.has_value());
    }
}

TEST_F(LoopTest, the_loop_with_its_interrupt_task_ends_on_the_interrupt) {
    config_.max_cycles = 2;
    // The interrupt comes once the first wait has begun; that wait ends only through it.
    auto waiting = std::make_shared<velkor_runtime::WatchSender<bool>>(false);
    auto began = waiting->subscribe();
    time_->on_timer([this, waiting](Duration) -> Task<bool> {
        waiting->send(true);
        co_return co_await until_cancelled();
    });
    InterruptWait interrupt =
        [began](std::function<void()> listening) mutable -> Task<std::expected<bool, std::string>> {
        listening();
        co_await began.changed();
        co_return true;
    };
    auto context = this->context();
    ASSERT_NE(context, nullptr);
    run(run_cycle_loop(*context, 7, runtime_->executor(), interrupt));
    EXPECT_EQ(uncancelled_, 0);
    const auto texts = logs_.texts();
    const auto signal = std::find(texts.begin(), texts.end(), "Received shutdown signal");
    ASSERT_NE(signal, texts.end());
    // After the signal only the final statistics follow, so the cycles stopped during the first
    // wait.
    EXPECT_EQ(std::vector<std::string>(signal + 1, texts.end()), final_statistics(kQuietSummary));
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "=== Cycle 2 ==="), 0);
}

// A stop signal during the first cycle must reach the shutdown channel, so the cycles start only
// once the interrupt task listens. The task starts on a worker, as in a run: a loop that did not
// wait for it would log its first lines before the task listened, or end without it.
TEST_F(LoopTest, the_cycles_start_once_the_interrupt_task_listens) {
    std::optional<std::vector<std::string>> logged_when_listening;
    InterruptWait interrupt = [this, &logged_when_listening](
                                  std::function<void()> listening) -> Task<std::expected<bool, std::string>> {
        // Taken when the wait is first entered, before it listens; an empty record shows no cycle
        // line had been logged yet.
        logged_when_listening = logs_.texts();
        listening();
        // False means no interrupt came, so the loop runs until its one-cycle limit.
        co_return false;
    };
    auto context = this->context();
    ASSERT_NE(context, nullptr);
    run(run_cycle_loop(*context, 7, runtime_->executor(), interrupt));
    EXPECT_EQ(logged_when_listening, std::vector<std::string>{});  // listened, before any line
    const auto texts = logs_.texts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Reached maximum cycles (1)"), 1);
}

}  // namespace
}  // namespace velkor
