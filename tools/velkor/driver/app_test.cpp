/*
 * Checks how the run ends and behaves: how outcomes become exit statuses and texts, the banner's
 * twenty lines, the low-balance threshold, the health lines and judgement, and whole runs of
 * run_simulation against fake Zelora and Solana nodes. AppTest builds on SimTest, which supplies
 * the fake nodes, captured logs, a temporary directory, the runtime and the configuration. Its
 * constructor scripts a merkle-root reply and sets up a monitor-only run of one cycle. Each whole
 * run goes through run_simulation_, with the recording time and an interrupt that never fires, so
 * the cycle loop stops only at its limit. Assertions compare the captured lines by level and text,
 * and the methods each fake node received, which shows which start-up stages ran.
 */
#include "tools/velkor/driver/app.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "tools/velkor/base/text.hpp"
#include "tools/velkor/testing/testing.hpp"

namespace velkor {
namespace {

using testing::LogLine;
using testing::SimTest;
using velkor_fake_node::Reply;
using velkor_runtime::Task;

// Spelled out rather than taken from kRule, so any change to the printed rule makes these tests
// fail.
const std::string kRuleText = "==============================================";

// The cause cases fix error_report's layout: a single cause is indented four spaces without a
// number, several causes are numbered from 0, and a cause's further lines line up under its text,
// seven spaces in after the number.
TEST(AppEnd, outcomes_become_exit_statuses_and_texts) {
    struct Case {
        const char* name;
        MainOutcome outcome;
        ProcessEnd expected;
    };
    const std::vector<Case> cases = {
        {"success", MainOutcome{}, {0, "", ""}},
        {"version", std::unexpected(MainStop(ParseExit{0, "velkor 0.1.0\n", ""})), {0, "velkor 0.1.0\n", ""}},
        {"parse error",
         std::unexpected(MainStop(ParseExit{2, "", "error: bad value\n"})),
         {2, "", "error: bad value\n"}},
        {"error without causes",
         std::unexpected(MainStop(Error("Zelora RPC is not healthy"))),
         {1, "", "Error: Zelora RPC is not healthy\n"}},
        {"one cause",
         std::unexpected(MainStop(Error("Failed to sync", {"no root"}))),
         {1, "", "Error: Failed to sync\n\nCaused by:\n    no root\n"}},
        {"three causes, one of two lines",
         std::unexpected(MainStop(Error("top", {"a", "b\nb2", "c"}))),
         {1, "", "Error: top\n\nCaused by:\n    0: a\n    1: b\n       b2\n    2: c\n"}},
        {"a multi-line single cause",
         std::unexpected(MainStop(Error("top", {"first\nsecond"}))),
         {1, "", "Error: top\n\nCaused by:\n    first\n    second\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProcessEnd end = process_end(c.outcome);
        EXPECT_EQ(end.status, c.expected.status);
        EXPECT_EQ(end.out, c.expected.out);
        EXPECT_EQ(end.err, c.expected.err);
    }
}

class AppTest : public SimTest {
  protected:
    AppTest() {
        // This is what the monitor-only cycle reads: its epoch 7 and its single signature reappear
        // in the full run's Merkle root line.
        zelora_.reply(
            "getBlsMerkleRootSignatures",
            Reply::result(testing::envelope(
                R"({"merkle_root":"7DdTumvv5GyZ5kv1yo2TPSXvjZbPxsc8VnBbwCAh9Xv1","epoch":7,"bls_pubkeys":[],"bls_signatures":["s"],"bump":1})")));
        // One read-only cycle keeps every whole run short and ends it with the "Reached maximum
        // cycles (1)" line.
        config_.monitor_only = true;
        config_.max_cycles = 1;
    }

    //! The whole run after the logger, with the recording time and an interrupt that never comes.
    [[nodiscard]] Result<void> run_simulation_() {
        RunOptions options;
        options.context.time = time_;
        // Answering false at once is the interrupt that never comes, so the cycle loop stops only
        // at max_cycles.
        options.interrupt = [](std::function<void()>) -> Task<std::expected<bool, std::string>> {
            co_return false;
        };
        return run(run_simulation(config_, runtime_->executor(), std::move(options)));
    }

    // The texts captured at one level, in the order they were logged.
    std::vector<std::string> at(spdlog::level::level_enum level) const {
        std::vector<std::string> out;
        for (const LogLine& line : logs_.lines())
            if (line.level == level) out.push_back(line.text);
        return out;
    }
};

// The twenty lines log_banner writes for the banner test's configuration; other tests copy this
// list and overwrite single entries, such as indexes 12 and 14 for the cycle limit and the
// monitor-only flag.
std::vector<std::string> banner(const std::string& zelora_url, const std::string& solana_url) {
    return {kRuleText,
            "  Velkor Simulation Tool (Real Devnet)",
            kRuleText,
            "",
            "Zelora RPC: " + zelora_url,
            "Solana RPC: " + solana_url,
            "Bank Program: A7QUhmahHkSqQxEA7vDxaBYJVxjpZsj3dvRMyjbyt3s9",
            "Deposit Addresses Program: daddaSkJHzai1p6u77S8gZQVaLnYgZzdA81LKxr2tPP",
            "",
            "Configuration:",
            "  Deposits per cycle: 1",
            "  Cycle interval: 30s",
            "  Max cycles: unlimited",
            "  Deposit amount: 1000000 lamports (0.001000 SOL)",
            "  Monitor only: false",
            "  Init minting: false",
            "  Sync merkle root: false",
            "  Test withdrawal: false",
            "  Test e2e: false",
            ""};
}

TEST_F(AppTest, the_banner_shows_the_configuration) {
    Config config;
    config.zelora_rpc_url = "http://127.0.0.1:8899";
    config.solana_rpc_url = "https://api.devnet.solana.com";
    config.solana_bank_program_id = "A7QUhmahHkSqQxEA7vDxaBYJVxjpZsj3dvRMyjbyt3s9";
    config.deposits_per_cycle = 1;
    config.cycle_interval_secs = 30;
    config.deposit_amount = 1'000'000;
    log_banner(config);
    EXPECT_EQ(logs_.texts(), banner("http://127.0.0.1:8899", "https://api.devnet.solana.com"));
    // Every banner line, the blank ones included, is logged at info level.
    for (const LogLine& line : logs_.lines()) EXPECT_EQ(line.level, spdlog::level::info);

    struct Case {
        const char* name;
        std::function<void(Config&)> change;
        size_t line;
        std::string text;
    };
    // Each case changes one field and checks only the line at its index, counting from 0: 4 and 5
    // are the RPC URLs, 6 is the bank program, and 10 to 18 are the configuration values.
    const std::vector<Case> cases = {
        {"credentials and keys in URLs are masked",
         [](Config& c) { c.zelora_rpc_url = "http://user:pw@node.example:8899/rpc?api-key=k"; }, 4,
         "Zelora RPC: http://***@node.example:8899/***?***"},
        {"solana URL masked", [](Config& c) { c.solana_rpc_url = "https://devnet.example/?key=secret"; }, 5,
         "Solana RPC: https://devnet.example/?***"},
        // Texts the URL parser refuses show nothing past their scheme.
        {"a URL missing its @host", [](Config& c) { c.zelora_rpc_url = "https://user:SECRETPW"; }, 4,
         "Zelora RPC: https://***"},
        {"a host with a password for a port", [](Config& c) { c.solana_rpc_url = "node.example:SECRET"; }, 5,
         "Solana RPC: ***"},
        {"the bank text unparsed", [](Config& c) { c.solana_bank_program_id = "not an address"; }, 6,
         "Bank Program: not an address"},
        {"a cycle limit", [](Config& c) { c.max_cycles = 5; }, 12, "  Max cycles: 5"},
        {"zero deposits", [](Config& c) { c.deposits_per_cycle = 0; }, 10, "  Deposits per cycle: 0"},
        {"a big amount", [](Config& c) { c.deposit_amount = 1'234'567'890'123; }, 13,
         "  Deposit amount: 1234567890123 lamports (1234.567890 SOL)"},
        {"monitor only", [](Config& c) { c.monitor_only = true; }, 14, "  Monitor only: true"},
        {"init minting", [](Config& c) { c.init_minting = true; }, 15, "  Init minting: true"},
        {"sync", [](Config& c) { c.sync_merkle_root = true; }, 16, "  Sync merkle root: true"},
        {"withdrawal", [](Config& c) { c.test_withdrawal = true; }, 17, "  Test withdrawal: true"},
        {"e2e", [](Config& c) { c.test_e2e = true; }, 18, "  Test e2e: true"},
        {"interval", [](Config& c) { c.cycle_interval_secs = 0; }, 11, "  Cycle interval: 0s"},
    };
    // A fresh copy for each case keeps one change from leaking into the next, and the size check
    // shows that no case adds or drops a line. The big amount prints as 1234.567890 SOL:
    // 1,234,567,890,123 divided by 1e9, rounded to six decimals.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Config changed = config;
        c.change(changed);
        logs_.clear();
        log_banner(changed);
        const auto texts = logs_.texts();
        ASSERT_EQ(texts.size(), 20u);
        EXPECT_EQ(texts[c.line], c.text);
    }
}

// 10,000,000 is exactly ten deposits of 1,000,000, so it is not low, while one lamport less is
// low; a zero deposit gives a threshold of zero, and no balance is below it.
TEST(AppHealth, low_solana_balance_is_below_ten_deposits) {
    EXPECT_FALSE(low_solana_balance(10'000'000, 1'000'000));
    EXPECT_TRUE(low_solana_balance(9'999'999, 1'000'000));
    EXPECT_FALSE(low_solana_balance(0, 0));
    // UINT64_MAX / 10 times ten is UINT64_MAX minus 5, which fits, so even the largest balance is
    // not below it.
    EXPECT_FALSE(low_solana_balance(UINT64_MAX, UINT64_MAX / 10));
    // Ten deposits beyond every balance.
    EXPECT_TRUE(low_solana_balance(UINT64_MAX, UINT64_MAX / 10 + 1));
}

TEST_F(AppTest, health_lines) {
    struct Case {
        const char* name;
        HealthStatus health;
        std::vector<LogLine> expected;
    };
    using spdlog::level::info;
    using spdlog::level::warn;
    // Values are given in the order Zelora health, Solana health, epoch, slot, Solana balance,
    // Zelora balance. The second case prints 0.0100 SOL at four decimals yet still warns, because
    // the comparison uses lamports. A missing Zelora balance drops its line. With nothing read,
    // only the health line is left, with None for epoch and slot.
    const std::vector<Case> cases = {
        {"all present",
         {true, true, 812, 26000, 10'000'000, 1'234'500'000},
         {{info, "Health check: Zelora=true, Solana=true, Epoch=Some(812), Slot=Some(26000)"},
          {info, "Solana payer balance: 10000000 lamports (0.0100 SOL)"},
          {info, "Zelora payer balance: 1234500000 lamports (1.2345 SOL)"}}},
        {"one lamport short of ten deposits",
         {true, true, 0, 0, 9'999'999, std::nullopt},
         {{info, "Health check: Zelora=true, Solana=true, Epoch=Some(0), Slot=Some(0)"},
          {info, "Solana payer balance: 9999999 lamports (0.0100 SOL)"},
          {warn, "Low Solana payer balance! Consider airdropping more SOL"}}},
        {"nothing read",
         {false, false, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
         {{info, "Health check: Zelora=false, Solana=false, Epoch=None, Slot=None"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        logs_.clear();
        log_health(c.health, 1'000'000);
        EXPECT_EQ(logs_.lines(), c.expected);
    }
}

TEST_F(AppTest, health_judgement) {
    struct Case {
        bool zelora, solana;
        std::optional<std::string> error;
        std::vector<std::string> logged;
    };
    const std::vector<Case> cases = {
        {true, true, std::nullopt, {}},
        {false, true, "Zelora RPC is not healthy", {"Zelora RPC is not healthy! Cannot proceed."}},
        {true, false, "Solana RPC is not healthy", {"Solana devnet RPC is not healthy! Cannot proceed."}},
        // Both down: only the Zelora node is reported.
        {false, false, "Zelora RPC is not healthy", {"Zelora RPC is not healthy! Cannot proceed."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.zelora) + std::to_string(c.solana));
        logs_.clear();
        HealthStatus health;
        health.zelora_healthy = c.zelora;
        health.solana_healthy = c.solana;
        const auto error = judge_health(health);
        EXPECT_EQ(error.has_value(), c.error.has_value());
        if (error) {
            EXPECT_EQ(error->message(), *c.error);
            EXPECT_TRUE(error->causes().empty());
        }
        // Only ERROR lines are written, and the returned error carries no causes; the line count
        // shows that nothing is logged at any other level.
        EXPECT_EQ(at(spdlog::level::err), c.logged);
        EXPECT_EQ(logs_.lines().size(), c.logged.size());
    }
}

// The fake nodes report 5 SOL for both payers. That is enough that the top-up requests no airdrop,
// yet it still logs its after-airdrop line. The minter authority line is written while the context
// is created, before the payer lines.
TEST_F(AppTest, a_monitor_only_run_from_the_banner_to_the_final_statistics) {
    config_.max_cycles = 1;
    auto result = run_simulation_();
    ASSERT_TRUE(result.has_value()) << result.error().message();
    // The nodes' URLs carry nothing to mask.
    auto expected = banner("http://127.0.0.1:" + std::to_string(zelora_.port()) + "/",
                           "http://127.0.0.1:" + std::to_string(solana_.port()) + "/");
    // Besides the node URLs, only the cycle limit and the monitor-only flag differ from the banner
    // test's configuration.
    expected[12] = "  Max cycles: 1";
    expected[14] = "  Monitor only: true";
    // A monitor-only cycle makes no deposit, hence 0/0 and 0 SOL. The same summary appears twice:
    // as the cycle's Stats line and again under FINAL STATISTICS.
    const std::string summary = "Deposits: 0/0 successful, Total SOL: 0.000000, Epoch: 7, Transitions: 0";
    for (const std::string& line :
         std::vector<std::string>{"Minter authority pubkey: " + testing::keypair(4).pubkey().display(),
                                  "Solana payer: " + testing::keypair(1).pubkey().display(),
                                  "Zelora payer: " + testing::keypair(2).pubkey().display(),
                                  "Health check: Zelora=true, Solana=true, Epoch=Some(7), Slot=Some(225)",
                                  "Solana payer balance: 5000000000 lamports (5.0000 SOL)",
                                  "Zelora payer balance: 5000000000 lamports (5.0000 SOL)",
                                  "Zelora payer balance after airdrop: 5000000000 lamports (5.0000 SOL)",
                                  "",
                                  "Starting simulation...",
                                  "",
                                  "=== Cycle 1 ===",
                                  "Merkle root: epoch=7, signatures=1, root=7DdTumvv5GyZ5kv1...",
                                  "Stats: " + summary,
                                  "Waiting 30s until next cycle...",
                                  "Reached maximum cycles (1)",
                                  "",
                                  kRuleText,
                                  "  FINAL STATISTICS",
                                  kRuleText,
                                  summary})
        expected.push_back(line);
    EXPECT_EQ(logs_.texts(), expected);
    // A healthy monitor-only run logs no warnings and no errors.
    EXPECT_TRUE(at(spdlog::level::warn).empty());
    EXPECT_TRUE(at(spdlog::level::err).empty());

    // The Zelora node saw the probe, the start-up top-up's two reads and one monitor-only cycle.
    std::vector<std::string> methods;
    for (const auto& r : zelora_.requests()) methods.push_back(r.method);
    EXPECT_EQ(methods,
              (std::vector<std::string>{"getHealth", "getEpochInfo", "getBalance", "getBalance", "getBalance",
                                        "getEpochInfo", "getBlsMerkleRootSignatures"}));
    methods.clear();
    for (const auto& r : solana_.requests()) methods.push_back(r.method);
    // The Solana node sees only the health probe and the payer balance read; the monitor-only
    // cycle does not touch it.
    EXPECT_EQ(methods, (std::vector<std::string>{"getHealth", "getBalance"}));
}

// Each case is fatal: the run returns an error with no causes, its ERROR lines match, and nothing
// after the judgement runs. The missing key file fails while the context is created, before any
// health check, so no warning is logged.
TEST_F(AppTest, fatal_start_up_failures) {
    struct Case {
        const char* name;
        std::function<void()> setup;
        std::string error;
        std::vector<std::string> errors_logged;
        std::vector<std::string> warned;  // before the health line
    };
    // The same unhealthy reply serves both nodes; each warning is what the health check logs for
    // it, naming that node's URL.
    const Reply failure = Reply::error(R"({"code":-32005,"message":"Node is unhealthy"})");
    const std::string zelora_warning = "Zelora RPC health check failed at " + zelora_.url() +
                                       ": RPC response error -32005: Node is unhealthy; ";
    const std::string solana_warning = "Solana RPC health check failed at " + solana_.url() +
                                       ": RPC response error -32005: Node is unhealthy";
    const std::vector<Case> cases = {
        {"missing key file",
         [this] { config_.solana_keypair = (dir_.path() / "absent.json").string(); },
         "Failed to read Solana keypair file at {dir}/absent.json: " + std::string(std::strerror(ENOENT)) +
             " (os error 2)",
         {"Failed to initialize: Failed to read Solana keypair file at {dir}/absent.json: " +
              std::string(std::strerror(ENOENT)) + " (os error 2)",
          "Make sure --solana-keypair points to a valid keypair file"},
         {}},
        {"zelora unhealthy",
         [this, failure] { zelora_.reply("getHealth", failure); },
         "Zelora RPC is not healthy",
         {"Zelora RPC is not healthy! Cannot proceed."},
         {zelora_warning}},
        {"solana unhealthy",
         [this, failure] { solana_.reply("getHealth", failure); },
         "Solana RPC is not healthy",
         {"Solana devnet RPC is not healthy! Cannot proceed."},
         {solana_warning}},
        {"both unhealthy",
         [this, failure] {
             zelora_.reply("getHealth", failure);
             solana_.reply("getHealth", failure);
         },
         "Zelora RPC is not healthy",
         {"Zelora RPC is not healthy! Cannot proceed."},
         {zelora_warning, solana_warning}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.setup();
        const auto dir = dir_.path().string();
        // Expected texts name the key path through {dir}, which is filled in with the fixture's
        // temporary directory.
        auto with_dir = [&dir](const std::string& text) { return testing::fill_in(text, "{dir}", dir); };
        logs_.clear();
        auto result = run_simulation_();
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().message(), with_dir(c.error));
        EXPECT_TRUE(result.error().causes().empty());
        std::vector<std::string> expected;
        for (const auto& e : c.errors_logged) expected.push_back(with_dir(e));
        EXPECT_EQ(at(spdlog::level::err), expected);
        EXPECT_EQ(at(spdlog::level::warn), c.warned);
        if (!c.warned.empty()) {
            // The causes come first, then the health line, then the judgement.
            const auto texts = logs_.texts();
            const auto position = [&texts](const std::string& text) {
                // position gives the index of a text's first occurrence; the health line is found
                // by its prefix because its values vary from case to case.
                return std::find(texts.begin(), texts.end(), text) - texts.begin();
            };
            const auto health =
                std::find_if(texts.begin(), texts.end(),
                             [](const std::string& text) { return text.starts_with("Health check: "); }) -
                texts.begin();
            EXPECT_LT(position(c.warned.back()), health);
            EXPECT_LT(health, position(expected.front()));
        }
        // Nothing after the judgement: no top-up, no cycle.
        EXPECT_FALSE(logs_.has(spdlog::level::info, "Starting simulation..."));
        for (const auto& r : zelora_.requests()) EXPECT_NE(r.method, "requestAirdrop");
        // The cases share one fixture, so each one restores healthy replies and a readable Solana
        // keypair for the next.
        zelora_.reply("getHealth", Reply::result(R"("ok")"));
        solana_.reply("getHealth", Reply::result(R"("ok")"));
        config_.solana_keypair = dir_.write("solana.json", testing::keypair_json(testing::keypair_bytes(1)));
    }
}

// A zero balance makes the top-up ask for an airdrop, which the node refuses. The run still
// reaches its cycle limit, with two warnings and no after-airdrop line.
TEST_F(AppTest, a_failed_start_up_top_up_is_only_warned_about) {
    zelora_.reply("getBalance", Reply::result(testing::envelope("0")));
    zelora_.reply("requestAirdrop", Reply::error(R"({"code":-32600,"message":"rate limited"})"));
    auto result = run_simulation_();
    ASSERT_TRUE(result.has_value()) << result.error().message();
    const auto warnings = at(spdlog::level::warn);
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_TRUE(warnings[0].starts_with(
        "Failed to ensure Zelora balance (airdrop may not be available): Failed to request Zelora airdrop: "))
        << warnings[0];
    EXPECT_EQ(warnings[1], "You may need to manually fund the Zelora payer account");
    EXPECT_FALSE(
        logs_.has(spdlog::level::info, "Zelora payer balance after airdrop: 0 lamports (0.0000 SOL)"));
    EXPECT_TRUE(logs_.has(spdlog::level::info, "Reached maximum cycles (1)"));
    // The start-up top-up asked for 100,000,000 and 1 SOL more.
    const auto airdrops = requests(zelora_, "requestAirdrop");
    ASSERT_EQ(airdrops.size(), 1u);
    // Parameter 1 of the airdrop request carries the amount in lamports.
    EXPECT_EQ(testing::request_param(airdrops[0], 1), 1'100'000'000u);
}

TEST_F(AppTest, a_failed_balance_read_after_the_top_up_counts_as_zero) {
    auto context = this->context();
    ASSERT_NE(context, nullptr);
    // Enough for the top-up's own read; the read after it fails.
    zelora_.script("getBalance", {Reply::result(testing::envelope("100000000"))});
    // The scripted reply answers the first read and this standing error answers the later ones, so
    // the read after the top-up fails and value_or(0) logs it as 0.
    zelora_.reply("getBalance", Reply::error(R"({"code":-32603,"message":"Internal error"})"));
    startup_top_up(*context);
    // No warning appears: 100,000,000 lamports is enough for the top-up to succeed without an
    // airdrop.
    EXPECT_EQ(logs_.texts(),
              std::vector<std::string>{"Zelora payer balance after airdrop: 0 lamports (0.0000 SOL)"});
}

// The end-to-end mode's error becomes the run's error word for word, after its own ERROR line.
// Neither the cycle loop's start nor the final statistics are logged.
TEST_F(AppTest, a_failing_mode_ends_the_run_before_the_cycles) {
    config_.test_e2e = true;
    solana_.reply("getAccountInfo", Reply::error(R"({"code":-32603,"message":"Internal error"})"));
    zelora_.reply("getAccountInfo", Reply::error(R"({"code":-32603,"message":"Internal error"})"));
    auto result = run_simulation_();
    ASSERT_FALSE(result.has_value());
    // The test's first read, the Zelora payer's token balance before the deposit, fails every time:
    // the test gives up after thirty attempts, before any deposit.
    const std::string error =
        "Failed to read token balance before the deposit after 30 attempts: AccountNotFound: "
        "pubkey=HqRVoXzULX8Gqb8wW6dTLrMbrKgXHuQid75642jJ88Sn: RPC response error -32603: Internal error; ";
    EXPECT_EQ(result.error().message(), error);
    EXPECT_TRUE(logs_.has(spdlog::level::err, "End-to-end test failed: " + error));
    EXPECT_FALSE(logs_.has(spdlog::level::info, "Starting simulation..."));
    EXPECT_FALSE(logs_.has(spdlog::level::info, "  FINAL STATISTICS"));
}

}  // namespace
}  // namespace velkor
