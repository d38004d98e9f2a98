/*
 * Drives SimContext::ensure_zelora_balance against a scripted fake node and a recording clock. The
 * tests check which requests go out, how many 500 ms poll pauses pass, the info log lines and the
 * exact error text. The cases cover a payer that already holds enough, a failed first read, the
 * airdrop path's polling outcomes, a refused airdrop, the faucet's signed transfer as it appears
 * on the wire, and the faucet path's failures. Balance replies are scripted per case: the first
 * answers the initial read and the rest answer the polls.
 */
#include <gtest/gtest.h>

#include "tools/velkor/flows/context.hpp"
#include "tools/velkor/testing/testing.hpp"
#include "tools/velkor/testing/wire_testing.hpp"

namespace velkor {
namespace {

using namespace std::chrono_literals;
using testing::RecordingTime;
using testing::SimTest;
using velkor_fake_node::Reply;

std::string balance(uint64_t lamports) { return testing::envelope(std::to_string(lamports)); }

// A JSON-RPC error reply; it serves as a failed balance read, a failed blockhash fetch and a node
// that never answers a poll.
const Reply kNodeError = Reply::error(R"({"code":-32603,"message":"Internal error"})");

class FundingTest : public SimTest {
  protected:
    std::unique_ptr<SimContext> funded_context(bool with_faucet) {
        // The faucet setting is never cleared, so within one test a faucet-less context has to be
        // built before a faucet one, as the first test's loop does.
        if (with_faucet) config_.zelora_faucet_keypair = faucet_path_;
        return context();
    }
    //! The balances the node reports, in order; later reads get `then`.
    void balances(std::vector<Reply> replies, Reply then) {
        zelora_.script("getBalance", std::move(replies));
        zelora_.reply("getBalance", std::move(then));
    }
    // poll_balance makes one 500 ms blocking sleep per attempt, so this count equals the number of
    // balance polls.
    size_t polls() const { return time_->count(RecordingTime::Kind::Blocking, 500ms); }
};

// A fixed 64-byte signature, every byte set to 5; its display form is both the airdrop reply and
// the text the confirmation log must contain.
const std::string kAirdropSignature = zelora_signature::Signature([] {
                                          std::array<uint8_t, 64> bytes;
                                          bytes.fill(5);
                                          return bytes;
                                      }())
                                          .display();

// Both branches must return before choosing a top-up path, because the balance already meets the
// minimum.
TEST_F(FundingTest, a_payer_that_holds_enough_is_left_alone) {
    for (const bool faucet : {false, true}) {
        SCOPED_TRACE(faucet ? "faucet" : "airdrop");
        auto context = funded_context(faucet);
        balances({}, Reply::result(balance(100'000'000)));
        const size_t before = zelora_.request_count();
        EXPECT_TRUE(context->ensure_zelora_balance(100'000'000).has_value());
        // The single request is the balance read; no blockhash, airdrop or send request follows.
        EXPECT_EQ(zelora_.request_count() - before, 1u);
        EXPECT_TRUE(logs_.lines().empty());
        EXPECT_TRUE(time_->pauses().empty());
    }
}

TEST_F(FundingTest, a_failed_first_read_ends_at_once) {
    auto context = funded_context(false);
    balances({}, kNodeError);
    auto result = context->ensure_zelora_balance(100'000'000);
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error().message().starts_with(
        "Failed to get Zelora balance: Error { request: Some(GetBalance)"))
        << result.error().message();
    EXPECT_NE(result.error().message().find("Internal error"), std::string::npos);
    // The client's debug text is formatted into the message itself, so no chained causes are
    // expected.
    EXPECT_TRUE(result.error().causes().empty());
    EXPECT_TRUE(requests(zelora_, "requestAirdrop").empty());
    EXPECT_TRUE(time_->pauses().empty());
}

// The airdrop branch's outcomes by what the balance reads after the request return.
TEST_F(FundingTest, airdrop_poll_outcomes) {
    struct Case {
        const char* name;
        uint64_t before;
        uint64_t min_lamports;
        std::vector<Reply> polls;  // the reads after the first
        Reply then;
        bool success;
        size_t pauses;
        std::vector<std::string> logs;
        std::string error;
    };
    auto ok = [](uint64_t lamports) { return Reply::result(balance(lamports)); };
    // With 40,000,000 held and 100,000,000 wanted, the request is 1,060,000,000, which is the
    // shortfall plus 1,000,000,000. The target is 40,000,000 + 530,000,000 = 570,000,000, so
    // 569,999,999 times out and 570,000,000 lands. With 0 held, 1,100,000,000 is asked for and
    // 550,000,000 is enough. Thirty pauses is the whole poll budget.
    const std::vector<Case> cases = {
        {"lands on the third read",
         40'000'000,
         100'000'000,
         {ok(40'000'000), ok(40'000'000)},
         ok(610'000'000),
         true,
         3,
         {"Requesting Zelora airdrop of 1060000000 lamports...", "Waiting for airdrop to be processed...",
          "Zelora airdrop confirmed: " + kAirdropSignature + ", balance: 610000000"},
         ""},
        {"one lamport short of the target never lands",
         40'000'000,
         100'000'000,
         {},
         ok(569'999'999),
         false,
         30,
         {"Requesting Zelora airdrop of 1060000000 lamports...", "Waiting for airdrop to be processed..."},
         "Airdrop timed out"},
        {"failed reads only use up attempts",
         40'000'000,
         100'000'000,
         {kNodeError, kNodeError},
         ok(570'000'000),
         true,
         3,
         {"Requesting Zelora airdrop of 1060000000 lamports...", "Waiting for airdrop to be processed...",
          "Zelora airdrop confirmed: " + kAirdropSignature + ", balance: 570000000"},
         ""},
        {"thirty failed reads time out",
         40'000'000,
         100'000'000,
         {},
         kNodeError,
         false,
         30,
         {"Requesting Zelora airdrop of 1060000000 lamports...", "Waiting for airdrop to be processed..."},
         "Airdrop timed out"},
        // An old balance above half the amount does not pass for a top-up that never came.
        {"an unchanged balance above half the amount",
         2'900'000'000,
         3'000'000'000,
         {},
         ok(2'900'000'000),
         false,
         30,
         {"Requesting Zelora airdrop of 1100000000 lamports...", "Waiting for airdrop to be processed..."},
         "Airdrop timed out"},
        {"success on the thirtieth read",
         0,
         100'000'000,
         std::vector<Reply>(29, ok(0)),
         ok(550'000'000),
         true,
         30,
         {"Requesting Zelora airdrop of 1100000000 lamports...", "Waiting for airdrop to be processed...",
          "Zelora airdrop confirmed: " + kAirdropSignature + ", balance: 550000000"},
         ""},
    };
    auto context = funded_context(false);
    // The context and the fake node are shared by every case, so one airdrop reply set here serves
    // them all, while the balances are scripted again for each case.
    zelora_.reply("requestAirdrop", Reply::result("\"" + kAirdropSignature + "\""));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first reply is read by ensure_zelora_balance itself; only the ones after it are seen
        // by the polls.
        std::vector<Reply> replies{ok(c.before)};
        replies.insert(replies.end(), c.polls.begin(), c.polls.end());
        balances(std::move(replies), c.then);
        // Requests pile up across cases, so each case compares against its own starting count.
        const size_t airdrops_before = requests(zelora_, "requestAirdrop").size();
        // Clearing the clock and the logs makes each case count only its own pauses and lines.
        time_->clear();
        logs_.clear();
        auto result = context->ensure_zelora_balance(c.min_lamports);
        EXPECT_EQ(result.has_value(), c.success);
        if (!result) {
            EXPECT_EQ(result.error().message(), c.error);
        }
        EXPECT_EQ(polls(), c.pauses);
        // The total number of pauses must match the poll pauses, so nothing else on this path
        // sleeps.
        EXPECT_EQ(time_->pauses().size(), c.pauses);
        EXPECT_EQ(logs_.texts(), c.logs);
        // Failures come back as errors rather than log lines, so every line written is at info
        // level.
        for (const auto& line : logs_.lines()) EXPECT_EQ(line.level, spdlog::level::info);
        EXPECT_EQ(requests(zelora_, "requestAirdrop").size() - airdrops_before, 1u);
    }
    // Each request asks for the top-up for the payer, at the client's commitment.
    const auto airdrop = nlohmann::json::parse(requests(zelora_, "requestAirdrop").front().body)["params"];
    // The first request belongs to the first case, so its amount is that case's 1,060,000,000; the
    // payer is testing key pair 2.
    EXPECT_EQ(airdrop,
              nlohmann::json::parse("[\"" + testing::keypair(2).pubkey().display() +
                                    R"(", 1060000000, {"commitment":"confirmed","recentBlockhash":null}])"));
}

TEST_F(FundingTest, a_refused_airdrop_is_the_error) {
    auto context = funded_context(false);
    // A zero balance against 100,000,000 asks for 1,100,000,000, the amount in the expected log
    // line.
    balances({}, Reply::result(balance(0)));
    zelora_.reply("requestAirdrop", Reply::error(R"({"code":-32600,"message":"rate limited"})"));
    auto result = context->ensure_zelora_balance(100'000'000);
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error().message().starts_with("Failed to request Zelora airdrop: "))
        << result.error().message();
    EXPECT_NE(result.error().message().find(
                  "airdrop request failed. This can happen when the rate limit is reached."),
              std::string::npos)
        << result.error().message();
    // The waiting line is missing because the refusal returns before polling starts, which is also
    // why no pause is recorded.
    EXPECT_EQ(logs_.texts(), std::vector<std::string>{"Requesting Zelora airdrop of 1100000000 lamports..."});
    EXPECT_TRUE(time_->pauses().empty());
}

TEST_F(FundingTest, the_faucet_sends_a_signed_system_transfer_and_waits_for_it) {
    auto context = funded_context(true);
    // The first 40,000,000 is the initial read and the second is the first poll. 1,100,000,000
    // clears the 570,000,000 target on the second poll, hence two polls.
    balances({Reply::result(balance(40'000'000)), Reply::result(balance(40'000'000))},
             Reply::result(balance(1'100'000'000)));
    auto result = context->ensure_zelora_balance(100'000'000);
    ASSERT_TRUE(result.has_value()) << result.error().message();

    const auto sent = testing::sent_transactions(zelora_, true);
    ASSERT_EQ(sent.size(), 1u);
    const testing::WireTransaction& transfer = sent[0];
    const std::string faucet = testing::keypair(3).pubkey().display();
    const std::string payer = testing::keypair(2).pubkey().display();
    const std::string system_program = "11111111111111111111111111111111";
    std::vector<std::string> keys;
    for (const Pubkey& key : transfer.message.account_keys) keys.push_back(key.display());
    // The faucet pays the fee and signs alone, and the payer is listed only as a receiving
    // account.
    EXPECT_EQ(transfer.message.header.num_required_signatures, 1);
    EXPECT_EQ(keys, (std::vector<std::string>{faucet, payer, system_program}));
    EXPECT_EQ(transfer.message.recent_blockhash.display(), testing::kZeloraBlockhash);
    ASSERT_EQ(transfer.message.instructions.size(), 1u);
    const auto instruction = transfer.instruction(0);
    EXPECT_EQ(instruction.program_id.display(), system_program);
    std::vector<std::string> accounts;
    for (const auto& meta : instruction.accounts) accounts.push_back(meta.pubkey.display());
    EXPECT_EQ(accounts, (std::vector<std::string>{faucet, payer}));
    // Transfer (2, u32) of 1,060,000,000 lamports (u64), little-endian.
    EXPECT_EQ(instruction.data, (std::vector<uint8_t>{2, 0, 0, 0, 0x00, 0x51, 0x2e, 0x3f, 0, 0, 0, 0}));
    // Signed by the faucet alone.
    EXPECT_TRUE(transfer.signatures_verify());

    const auto blockhash = requests(zelora_, "getLatestBlockhash");
    ASSERT_FALSE(blockhash.empty());
    // The transfer's blockhash is fetched at processed, whatever the client's own commitment is.
    EXPECT_EQ(testing::request_param(blockhash[0], 0)["commitment"], "processed");
    EXPECT_TRUE(requests(zelora_, "requestAirdrop").empty());

    // The signature is taken from the sent transaction, so the log line can be checked against
    // what was actually sent.
    const std::string signature =
        testing::first_signature(requests(zelora_, "sendTransaction").front(), true)->display();
    EXPECT_EQ(logs_.texts(),
              (std::vector<std::string>{"Transferring 1060000000 lamports from faucet to payer...",
                                        "Faucet transfer sent: " + signature,
                                        "Transfer confirmed, new balance: 1100000000 lamports"}));
    EXPECT_EQ(polls(), 2u);
}

TEST_F(FundingTest, faucet_failures_are_returned_and_no_airdrop_follows) {
    struct Case {
        const char* name;
        std::function<void(velkor_fake_node::FakeNode&)> setup;
        std::string error_prefix;
        size_t pauses;
    };
    // The order matters because the node is shared. The send case needs the blockhash reply that
    // the first case's cleanup restores, and the never-lands case needs the send reply that the
    // second case's cleanup restores.
    const std::vector<Case> cases = {
        {"blockhash", [](auto& node) { node.reply("getLatestBlockhash", kNodeError); },
         "Failed to get Zelora blockhash: Error { request: Some(GetLatestBlockhash)", 0},
        {"send",
         [](auto& node) {
             node.reply("sendTransaction",
                        Reply::error(R"({"code":-32002,"message":"Transaction simulation failed"})"));
         },
         "Failed to send faucet transfer: Error { request: Some(SendTransaction)", 0},
        {"never lands", [](auto&) {}, "Faucet transfer timed out waiting for balance", 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto context = funded_context(true);
        // Every read reports 40,000,000, so the faucet path starts, and in the last case the
        // 570,000,000 target is never reached, which uses all 30 polls.
        balances({}, Reply::result(balance(40'000'000)));
        c.setup(zelora_);
        time_->clear();
        auto result = context->ensure_zelora_balance(100'000'000);
        ASSERT_FALSE(result.has_value());
        EXPECT_TRUE(result.error().message().starts_with(c.error_prefix)) << result.error().message();
        // Errors from send_faucet_transfer are passed on unchanged, so they too carry no causes.
        EXPECT_TRUE(result.error().causes().empty());
        EXPECT_EQ(polls(), c.pauses);
        EXPECT_TRUE(requests(zelora_, "requestAirdrop").empty());
        // These undo each case's override before the next case runs, giving back an echoing send
        // and a valid blockhash.
        zelora_.respond("sendTransaction", testing::echo_signature(true));
        zelora_.reply("getLatestBlockhash",
                      Reply::result(testing::envelope(R"({"blockhash":")" + testing::kZeloraBlockhash +
                                                      R"(","lastValidBlockHeight":300})")));
    }
}

}  // namespace
}  // namespace velkor
