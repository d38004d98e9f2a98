/*
 * Tests for the two send helpers, run against a scripted fake node. The SimTest fixture supplies
 * `zelora_` for scripted RPC answers, `logs_` for captured log lines and `time_` for recorded
 * pauses. A table of cases drives `send_and_confirm_tx` through scripted `sendTransaction`,
 * `getSignatureStatuses` and `getLatestBlockhash` answers. Each case checks the outcome, the
 * number of sends and fetches, the blockhash each attempt signed with, the log lines and the
 * pauses. Fixed tests then cover the already-processed confirmation path, who pays and signs, the
 * send config and a failing first fetch.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "sdk/program/system-instruction/system_instruction.hpp"
#include "tools/velkor/flows/context.hpp"
#include "tools/velkor/testing/testing.hpp"
#include "tools/velkor/testing/wire_testing.hpp"

namespace velkor {
namespace {

using namespace std::chrono_literals;
using testing::account_in_use;
using testing::already_processed;
using testing::blockhash_not_found;
using testing::blockhash_reply;
using testing::envelope;
using testing::kInUseLogs;
using testing::preflight_failure;
using testing::Reply;
using testing::SimTest;
using Kind = testing::RecordingTime::Kind;

// Handed out in this order by `script_hashes`, so attempt i must carry `kHashes[i]`. Three suffice
// because a transaction is sent at most three times.
const std::vector<std::string> kHashes = {"4uQeVj5tqViQh7yWWGStvkEG1Zmhx6uasJtWCJziofM",
                                          "EkSnNWid2cvwEVnVx9aBqawnmiCNiDgp3gUdkDPTKN1N",
                                          "9sHcv6xwn9YkB8nxTUGKDwPwNnmqVp5oAXxU8Fdkm4J6"};

// Tests build the context only after scripting, so every request it makes meets the scripted
// answers.
class ZeloraTx : public SimTest {
  protected:
    //! Three fetches answer three different blockhashes.
    void script_hashes() {
        // One initial fetch plus one fresh fetch per expired-blockhash retry: at most three
        // fetches for three attempts.
        zelora_.script("getLatestBlockhash", {blockhash_reply(kHashes[0]), blockhash_reply(kHashes[1]),
                                              blockhash_reply(kHashes[2])});
    }

    // The transactions decoded from every `sendTransaction` request, in the order they were sent.
    std::vector<testing::WireTransaction> sent() const { return testing::sent_transactions(zelora_, true); }
    // Counts `getLatestBlockhash` requests. The expected value is one plus the number of retries,
    // unless a fetch fails first.
    size_t blockhash_fetches() const { return requests(zelora_, "getLatestBlockhash").size(); }

    const Pubkey receiver_ = testing::keypair(9).pubkey();
};

struct SendCase {
    const char* name;
    // Once the scripted replies run out, further sends succeed, so a case with an empty script
    // confirms at the first attempt.
    std::vector<Reply> send_script;  // the answers to the first sends; later sends are accepted
    std::vector<Reply> status_script;
    // When set, the second blockhash fetch fails instead of answering `kHashes[1]`, which ends the
    // run before the retry send.
    bool break_blockhash_after_first = false;
    bool ok;
    size_t sends;
    size_t fetches;
    std::vector<std::string> warnings;
    std::string last_info;     // the last INFO line (with "<sig>" for the last transaction's signature)
    std::string error_prefix;  // when not ok
    std::string error_part;    // a part of the error text
};
// Lets gtest print a case by its name instead of dumping its fields.
void PrintTo(const SendCase& c, std::ostream* out) { *out << c.name; }

// The third expiry is sorted with retrying disallowed, so no run logs a "(3/3)" warning. Two
// warnings is the most any case expects.
const std::vector<std::string> kTwoWarnings = {"        init_mint blockhash expired, retrying (1/3)...",
                                               "        init_mint blockhash expired, retrying (2/3)..."};

// Traced example, `expired_twice_then_confirmed`: two expiries cause two fresh fetches, two
// warnings and two pauses, and the third send is accepted. That gives 3 sends and 3 fetches. In
// `blockhash_fetch_fails_before_the_retry`, one send expires and one warning and pause follow. The
// second fetch then fails, so the run ends after 1 send and 2 fetches with "Failed to get
// blockhash".
std::vector<SendCase> send_cases() {
    // When a text holds both account-in-use logs and an expired blockhash, it counts as "already
    // exists", even at attempt 3. A confirmed status of AccountAlreadyInitialized also counts as
    // success. Prose alone, without the node's error value, is classed as Other, so it is never
    // retried or treated as already processed.
    return {
        {"confirmed_at_once", {}, {}, false, true, 1, 1, {}, "        init_mint tx confirmed: <sig>", "", ""},
        {"expired_twice_then_confirmed",
         {blockhash_not_found(), blockhash_not_found()},
         {},
         false,
         true,
         3,
         3,
         kTwoWarnings,
         "        init_mint tx confirmed: <sig>",
         "",
         ""},
        {"expired_three_times",
         {blockhash_not_found(" first"), blockhash_not_found(" second"), blockhash_not_found(" third")},
         {},
         false,
         false,
         3,
         3,
         kTwoWarnings,
         "",
         "init_mint failed: Error { request: Some(SendTransaction)",
         " third"},
        {"blockhash_fetch_fails_before_the_retry",
         {blockhash_not_found()},
         {},
         true,
         false,
         1,
         2,
         {"        init_mint blockhash expired, retrying (1/3)..."},
         "",
         "Failed to get blockhash: Error {",
         "Node is behind"},
        {"in_use_and_expired_in_one_text_at_once",
         {preflight_failure("Transaction simulation failed: Blockhash not found", R"("BlockhashNotFound")",
                            kInUseLogs)},
         {},
         false,
         true,
         1,
         1,
         {},
         "        init_mint account already exists (this is OK)",
         "",
         ""},
        {"in_use_and_expired_in_one_text_at_attempt_3",
         {blockhash_not_found(), blockhash_not_found(),
          preflight_failure("Transaction simulation failed: Blockhash not found", R"("BlockhashNotFound")",
                            kInUseLogs)},
         {},
         false,
         true,
         3,
         3,
         kTwoWarnings,
         "        init_mint account already exists (this is OK)",
         "",
         ""},
        {"account_in_use",
         {account_in_use()},
         {},
         false,
         true,
         1,
         1,
         {},
         "        init_mint account already exists (this is OK)",
         "",
         ""},
        {"already_initialized_status",
         {},
         {Reply::result(envelope(
             R"([{"slot":1,"confirmations":0,"status":{"Err":{"InstructionError":[0,"AccountAlreadyInitialized"]}},"err":{"InstructionError":[0,"AccountAlreadyInitialized"]},"confirmationStatus":"processed"}])"))},
         false,
         true,
         1,
         1,
         {},
         "        init_mint account already exists (this is OK)",
         "",
         ""},
        {"expiry_only_in_prose_is_not_retried",
         {Reply::error(R"({"code":-32002,"message":"Blockhash not found"})")},
         {},
         false,
         false,
         1,
         1,
         {},
         "",
         "init_mint failed: Error { request: Some(SendTransaction)",
         "Blockhash not found"},
        // The identical transaction landed before: its signature is confirmed and the step done.
        {"already_processed_is_confirmed",
         {already_processed()},
         {},
         false,
         true,
         1,
         1,
         {},
         "        init_mint tx confirmed: <sig>",
         "",
         ""},
        // The same words without the node's error value are no such answer.
        {"already_processed_only_in_prose_is_a_failure",
         {Reply::error(
             R"({"code":-32002,"message":"Transaction simulation failed: This transaction has already been processed"})")},
         {},
         false,
         false,
         1,
         1,
         {},
         "",
         "init_mint failed: Error { request: Some(SendTransaction)",
         "has already been processed"},
        {"other_error",
         {preflight_failure("Transaction simulation failed: Attempt to debit an account but found no record "
                            "of a prior credit.",
                            R"("AccountNotFound")")},
         {},
         false,
         false,
         1,
         1,
         {},
         "",
         "init_mint failed: Error { request: Some(SendTransaction)",
         "AccountNotFound"},
    };
}

// Runs the fixture once per `SendCase`.
class ZeloraTxRetry : public ZeloraTx, public ::testing::WithParamInterface<SendCase> {};

TEST_P(ZeloraTxRetry, follows_the_retry_rules) {
    const SendCase& c = GetParam();
    zelora_.script("sendTransaction", c.send_script);
    // Status answers are scripted only for cases that need them. Other cases rely on the fixture's
    // default confirmation.
    if (!c.status_script.empty()) zelora_.script("getSignatureStatuses", c.status_script);
    // The first fetch answers normally and the second fails with code -32005.
    if (c.break_blockhash_after_first)
        zelora_.script(
            "getLatestBlockhash",
            {blockhash_reply(kHashes[0]),
             Reply::error(R"({"code":-32005,"message":"Node is behind","data":{"numSlotsBehind":12}})")});
    else
        script_hashes();
    auto context = this->context();
    const std::vector<zelora_instruction::Instruction> ixs = {
        zelora_program::system_instruction::transfer(context->zelora_payer.pubkey(), receiver_, 7)};

    const Result<void> result = context->send_and_confirm_tx(ixs, "init_mint");

    // On an unexpected failure, the full debug text is streamed to help diagnose it.
    EXPECT_EQ(result.has_value(), c.ok) << (result ? "" : result.error().debug());
    if (!c.ok && !result) {
        EXPECT_TRUE(result.error().message().starts_with(c.error_prefix)) << result.error().message();
        EXPECT_NE(result.error().message().find(c.error_part), std::string::npos) << result.error().message();
        // Only the last attempt's error text reaches the message: " third" is present and "
        // second" is absent.
        if (std::string(c.name) == "expired_three_times") {
            EXPECT_EQ(result.error().message().find(" second"), std::string::npos);
        }
        // The failure is a single flat message with no chained causes.
        EXPECT_TRUE(result.error().causes().empty());
    }
    const auto txs = sent();
    EXPECT_EQ(txs.size(), c.sends);
    EXPECT_EQ(blockhash_fetches(), c.fetches);
    // Each attempt is signed with the blockhash fetched just before it.
    ASSERT_LE(txs.size(), kHashes.size());
    // The ASSERT_LE above keeps this index within `kHashes`.
    for (size_t i = 0; i < txs.size(); ++i) EXPECT_EQ(txs[i].message.recent_blockhash.display(), kHashes[i]);

    std::vector<std::string> warnings, infos;
    // Splits the captured log lines by level. Warnings hold the retry lines, infos the final
    // outcome line.
    for (const auto& line : logs_.lines()) {
        if (line.level == spdlog::level::warn) warnings.push_back(line.text);
        if (line.level == spdlog::level::info) infos.push_back(line.text);
    }
    EXPECT_EQ(warnings, c.warnings);
    if (c.last_info.empty()) {
        // gtest evaluates the streamed message only when the check fails, so `front()` is reached
        // only when `infos` is non-empty.
        EXPECT_TRUE(infos.empty()) << infos.front();
    } else {
        // A successful run logs exactly one info line, either "tx confirmed" or "already exists".
        ASSERT_EQ(infos.size(), 1u);
        std::string expected = c.last_info;
        if (expected.contains("<sig>")) {
            ASSERT_FALSE(txs.empty());
            // The signature comes from the last send request, which is the attempt that succeeded.
            const auto sent_by = testing::first_signature(requests(zelora_, "sendTransaction").back(), true);
            expected = testing::fill_in(expected, "<sig>", sent_by->display());
        }
        EXPECT_EQ(infos.front(), expected);
    }
    // Each warning is followed by one blocking 500 ms pause before the refetch.
    EXPECT_EQ(time_->count(Kind::Blocking, 500ms), c.warnings.size());
    // Every pause other than a 500 ms timer pause must be one of those blocking retry pauses.
    EXPECT_EQ(time_->count(Kind::Blocking, 500ms), time_->pauses().size() - time_->count(Kind::Timer, 500ms));
}

// Each generated test takes its case's name.
INSTANTIATE_TEST_SUITE_P(ZeloraTx, ZeloraTxRetry, ::testing::ValuesIn(send_cases()),
                         [](const ::testing::TestParamInfo<SendCase>& param) {
                             return std::string(param.param.name);
                         });

// An already-processed answer is not resent. The helper instead confirms the signature of the
// transaction it just sent.
TEST_F(ZeloraTx, already_processed_confirms_that_very_signature) {
    zelora_.script("sendTransaction", {already_processed()});
    auto context = this->context();
    const auto ix =
        zelora_program::system_instruction::transfer(context->minter_authority.pubkey(), receiver_, 7);
    ASSERT_TRUE(context->send_and_confirm_tx_with_minter_authority(ix, "update_chain_config").has_value());

    const std::string signature =
        testing::first_signature(requests(zelora_, "sendTransaction").front(), true)->display();
    const auto statuses = requests(zelora_, "getSignatureStatuses");
    ASSERT_FALSE(statuses.empty());
    // Every status query asks about that one signature and nothing else.
    for (const auto& status : statuses)
        EXPECT_EQ(testing::request_param(status, 0), nlohmann::json::array({signature}));
    EXPECT_EQ(requests(zelora_, "sendTransaction").size(), 1u);
    // Success is logged as "tx confirmed", the same line a fresh send produces.
    EXPECT_EQ(logs_.texts_from_level(spdlog::level::info),
              std::vector<std::string>{"        update_chain_config tx confirmed: " + signature});
}

// The signature is never found and the blockhash is reported invalid, so confirming the landed
// transaction fails. That failure is classed as AlreadyProcessed or Other, which ends the run
// without a retry.
TEST_F(ZeloraTx, already_processed_whose_confirmation_fails_is_a_failure) {
    zelora_.script("sendTransaction", {already_processed()});
    zelora_.reply("getSignatureStatuses", Reply::result(envelope("[null]")));
    zelora_.reply("isBlockhashValid", Reply::result(envelope("false")));
    auto context = this->context();
    const auto ix =
        zelora_program::system_instruction::transfer(context->minter_authority.pubkey(), receiver_, 7);
    const auto result = context->send_and_confirm_tx_with_minter_authority(ix, "update_chain_config");

    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error().message().starts_with("update_chain_config failed: Error {"))
        << result.error().message();
    EXPECT_NE(result.error().message().find("unable to confirm transaction"), std::string::npos)
        << result.error().message();
    EXPECT_TRUE(result.error().causes().empty());
    EXPECT_EQ(requests(zelora_, "sendTransaction").size(), 1u);
    EXPECT_TRUE(logs_.texts_from_level(spdlog::level::info).empty());
    // No expiry retry happened, so no pause was recorded.
    EXPECT_TRUE(time_->pauses().empty());
}

// The payer is the only signer, and the instructions keep their given order.
TEST_F(ZeloraTx, zelora_payer_pays_and_signs_the_instructions_in_order) {
    auto context = this->context();
    const Pubkey payer = context->zelora_payer.pubkey();
    const std::vector<zelora_instruction::Instruction> ixs = {
        zelora_program::system_instruction::transfer(payer, receiver_, 7),
        zelora_program::system_instruction::transfer(payer, testing::keypair(10).pubkey(), 8)};
    ASSERT_TRUE(context->send_and_confirm_tx(ixs, "request_withdrawal").has_value());

    const auto txs = sent();
    ASSERT_EQ(txs.size(), 1u);
    EXPECT_EQ(txs[0].signer_keys(), std::vector<Pubkey>{payer});
    EXPECT_TRUE(txs[0].signatures_verify());
    ASSERT_EQ(txs[0].message.instructions.size(), 2u);
    EXPECT_EQ(txs[0].instruction(0), ixs[0]);
    EXPECT_EQ(txs[0].instruction(1), ixs[1]);
    // Transfer data: u32 2, then the lamports, little-endian.
    EXPECT_EQ(txs[0].instruction(1).data, (std::vector<uint8_t>{2, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0}));

    const auto send = requests(zelora_, "sendTransaction").front();
    const auto config = testing::request_param(send, 1);
    // Preflight runs at confirmed commitment, as `send_with_retries` configures it.
    EXPECT_EQ(config["skipPreflight"], false);
    EXPECT_EQ(config["preflightCommitment"], "confirmed");
    EXPECT_EQ(config["encoding"], "base64");
    // `maxRetries` must be absent or null.
    EXPECT_FALSE(config.contains("maxRetries") && !config["maxRetries"].is_null());
    // The blockhash is fetched at confirmed commitment.
    EXPECT_EQ(testing::request_param(requests(zelora_, "getLatestBlockhash").front(), 0)["commitment"],
              "confirmed");
    // A first-try success never pauses.
    EXPECT_TRUE(time_->pauses().empty());
}

// Passing the minter authority makes it the fee payer: it is listed first among the account keys,
// and `zelora_payer` does not appear at all.
TEST_F(ZeloraTx, minter_authority_alone_pays_and_signs) {
    auto context = this->context();
    const Pubkey authority = context->minter_authority.pubkey();
    const auto ix = zelora_program::system_instruction::transfer(authority, receiver_, 7);
    ASSERT_TRUE(context->send_and_confirm_tx_with_minter_authority(ix, "update_chain_config").has_value());

    const auto txs = sent();
    ASSERT_EQ(txs.size(), 1u);
    EXPECT_EQ(txs[0].signer_keys(), std::vector<Pubkey>{authority});
    EXPECT_EQ(txs[0].message.account_keys.front(), authority);
    for (const Pubkey& key : txs[0].message.account_keys) EXPECT_NE(key, context->zelora_payer.pubkey());
    EXPECT_TRUE(txs[0].signatures_verify());
    EXPECT_EQ(txs[0].instruction(0), ix);
    EXPECT_TRUE(logs_.has(
        spdlog::level::info,
        "        update_chain_config tx confirmed: " +
            testing::first_signature(requests(zelora_, "sendTransaction").front(), true)->display()));
}

// If the first fetch fails, nothing is sent. The error text is exactly the fetch failure wrapped
// by `latest_blockhash`.
TEST_F(ZeloraTx, failing_first_blockhash_fetch_sends_nothing) {
    zelora_.script("getLatestBlockhash", {Reply::error(R"({"code":-32005,"message":"Node is behind"})")});
    auto context = this->context();
    const auto ix =
        zelora_program::system_instruction::transfer(context->minter_authority.pubkey(), receiver_, 7);
    const auto result = context->send_and_confirm_tx_with_minter_authority(ix, "whitelist_deposit_mint");
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(
        result.error().message(),
        R"(Failed to get blockhash: Error { request: Some(GetLatestBlockhash), kind: RpcError(RpcResponseError { code: -32005, message: "Node is behind", data: Empty }) })");
    EXPECT_TRUE(requests(zelora_, "sendTransaction").empty());
}

}  // namespace
}  // namespace velkor
