/*
 * Runs SimContext::perform_real_deposit against scripted Zelora and Solana RPC fakes (zelora_,
 * solana_) and then checks what was sent, logged and counted, and how long the recording clock
 * paused. The DepositTest fixture answers the account read with an account holding
 * deposit_address_ and answers the submission with "Submitted", so each test scripts only the
 * replies it changes, and it does so before calling context(). Parameterised suites walk the
 * initialisation, the account read and the submission case by case. Plain tests cover a failing
 * Solana transfer and the byte-for-byte account read.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "contracts/p-zelora/p-shared-lib/ids.hpp"
#include "contracts/p-zelora/programs/p-deposit-addresses/builder.hpp"
#include "contracts/p-zelora/programs/p-deposit-addresses/state.hpp"
#include "tools/velkor/flows/context.hpp"
#include "tools/velkor/testing/testing.hpp"
#include "tools/velkor/testing/wire_testing.hpp"

namespace velkor {
namespace {

using namespace std::chrono_literals;
using testing::account_in_use;
using testing::blockhash_not_found;
using testing::envelope;
using testing::kInUseLogs;
using testing::preflight_failure;
using testing::Reply;
using testing::SimTest;
using Kind = testing::RecordingTime::Kind;
using Pause = testing::RecordingTime::Pause;
using LogLine = testing::LogLine;
using zelora_cross_chain_core_primitives::rpc::request::CrossChainResponse;

// Program id the scripted account claims as owner, which the init instruction must target.
const std::string kDepositProgram = "daddaSkJHzai1p6u77S8gZQVaLnYgZzdA81LKxr2tPP";
// The deposit-addresses account of the test user (key pair 20).
const std::string kUserDepositAddresses = testing::known_address("deposit_addresses_of_key_20");
// System program id, expected as the last init account and as the program of the Solana transfer.
const std::string kSystemProgram = "11111111111111111111111111111111";

// RPC error reply used both to fail the Zelora blockhash fetch and as the last account read.
const std::string kNodeBehind = R"({"code":-32005,"message":"Node is behind","data":{"numSlotsBehind":12}})";

class DepositTest : public SimTest {
  protected:
    DepositTest() {
        // Every getAccountInfo gets this good account unless a test scripts earlier replies;
        // scripted replies are used first, and this one is used after them.
        zelora_.reply(
            "getAccountInfo",
            testing::account_reply(testing::deposit_addresses_data(deposit_address_), kDepositProgram));
        zelora_.reply("submitCrossChainDeposit", Reply::result(envelope(R"("Submitted")")));
    }

    //! The INFO, WARN and ERROR lines (the clients' own trace lines left out).
    std::vector<LogLine> lines() const {
        std::vector<LogLine> out;
        for (LogLine& line : logs_.lines())
            if (line.level >= spdlog::level::info) out.push_back(std::move(line));
        return out;
    }
    //! The log lines up to (not including) the first that starts with `stop`.
    std::vector<LogLine> lines_before(const std::string& stop) const {
        std::vector<LogLine> out;
        for (const LogLine& line : lines()) {
            if (line.text.starts_with(stop)) break;
            out.push_back(line);
        }
        return out;
    }
    // The boolean, also passed to sent_transaction, is true for Zelora wire requests and false for
    // Solana ones.
    static std::string zelora_signature(const testing::Request& send) {
        return testing::first_signature(send, true)->display();
    }
    std::string solana_signature() const {
        // Expects at least one Solana send to have been recorded.
        return testing::first_signature(requests(solana_, "sendTransaction").front(), false)->display();
    }
    // Order: total, successful, failed, lamports.
    void expect_counters(uint64_t total, uint64_t successful, uint64_t failed, uint64_t lamports) const {
        EXPECT_EQ(stats_->total_deposits.load(), total);
        EXPECT_EQ(stats_->successful_deposits.load(), successful);
        EXPECT_EQ(stats_->failed_deposits.load(), failed);
        EXPECT_EQ(stats_->total_lamports_deposited.load(), lamports);
    }

    const Pubkey user_ = testing::keypair(20).pubkey();
    // The address the default account reply carries, so a deposit's recipient should equal it.
    const Pubkey deposit_address_ = testing::keypair(21).pubkey();
};

// The known addresses were derived for this user.
TEST(DepositKnownAddresses, the_test_user_is_key_pair_20) {
    // Guards the fixture: kUserDepositAddresses is valid only while user_ is this key.
    EXPECT_EQ(testing::keypair(20).pubkey().display(), testing::known_address("user_key_20"));
}

TEST_F(DepositTest, deposit_sends_what_the_programs_expect_and_counts_it) {
    auto context = this->context();
    const auto result = run(context->perform_real_deposit(user_));
    ASSERT_TRUE(result.has_value()) << result.error().debug();

    // Known PDA for user_, which both the init instruction and the account read must use.
    const Pubkey pda = Pubkey::from_str(kUserDepositAddresses).value();
    const std::string user_text = user_.display();
    const auto zelora_sends = requests(zelora_, "sendTransaction");
    // A single init send: the first attempt succeeds under the default replies.
    ASSERT_EQ(zelora_sends.size(), 1u);
    const std::string solana_sig = solana_signature();
    // The full INFO sequence, in order. User and Solana signature are shortened to 8 and 16
    // characters, just as the flow's first_chars calls shorten them.
    EXPECT_EQ(lines(),
              (std::vector<LogLine>{
                  {spdlog::level::info, "Deposit addresses PDA: " + pda.display()},
                  {spdlog::level::info,
                   "Initializing deposit address on Zelora for user " + user_text.substr(0, 8) + "..."},
                  {spdlog::level::info, "  Init tx sent: " + zelora_signature(zelora_sends[0])},
                  {spdlog::level::info, "  Deposit address initialized on Zelora"},
                  {spdlog::level::info, "Solana deposit address for user " + user_text.substr(0, 8) + ": " +
                                            deposit_address_.display()},
                  {spdlog::level::info,
                   "Funded deposit address with 1000000 lamports, tx: " + solana_sig.substr(0, 16)},
                  {spdlog::level::info, "Deposit submitted to Zelora: user=" + user_text.substr(0, 8) +
                                            ", tx=" + solana_sig.substr(0, 16) + ", response=Submitted"},
              }));
    // A blocking second inside the initialisation and a timer second in the flow; the Solana
    // client's first status query, right after the send, finds the transfer finalized.
    EXPECT_EQ(time_->pauses(), (std::vector<Pause>{{Kind::Blocking, 1s}, {Kind::Timer, 1s}}));

    EXPECT_TRUE(result->success);
    EXPECT_FALSE(result->error.has_value());
    EXPECT_EQ(result->tx_signature, solana_sig);
    EXPECT_EQ(result->recipient, deposit_address_.display());
    EXPECT_EQ(result->amount, 1'000'000u);
    // Duration is measured on the recording clock, so it is exactly the two recorded pauses.
    EXPECT_EQ(result->duration, 2s);
    expect_counters(1, 1, 0, 1'000'000);

    // The initialisation: deposit-addresses program, owner writable and not a signer, the Zelora
    // payer signing, 33 bytes of data (discriminator 0 and 32 zero bytes); sent without preflight.
    const auto init = testing::sent_transaction(zelora_sends[0], true);
    ASSERT_TRUE(init.has_value());
    EXPECT_TRUE(init->signatures_verify());
    // Key pair 2 is the Zelora payer, the only signer.
    EXPECT_EQ(init->signer_keys(), std::vector<Pubkey>{testing::keypair(2).pubkey()});
    EXPECT_EQ(init->message.recent_blockhash.display(), testing::kZeloraBlockhash);
    ASSERT_EQ(init->message.instructions.size(), 1u);
    const auto ix = init->instruction(0);
    EXPECT_EQ(ix.program_id.display(), kDepositProgram);
    // Each entry is key, signer, writable.
    EXPECT_EQ(ix.accounts, (std::vector<zelora_instruction::InstructionAccount>{
                               {user_, false, true},
                               {testing::keypair(2).pubkey(), true, true},
                               {pda, false, true},
                               {Pubkey::from_str(kSystemProgram).value(), false, false}}));
    EXPECT_EQ(ix.data, std::vector<uint8_t>(33, 0));
    // Parameter 1 of sendTransaction is the send config built in init_deposit_address.
    const auto send_config = testing::request_param(zelora_sends[0], 1);
    EXPECT_EQ(send_config["skipPreflight"], true);
    EXPECT_EQ(send_config["preflightCommitment"], "processed");
    EXPECT_EQ(testing::request_param(requests(zelora_, "getLatestBlockhash").front(), 0)["commitment"],
              "processed");
    // The read targets the derived PDA, not the user's key.
    EXPECT_EQ(testing::request_param(requests(zelora_, "getAccountInfo").front(), 0), pda.display());

    // The funding: a System transfer of the amount from the Solana payer, signed by it alone.
    const auto funding = testing::sent_transaction(requests(solana_, "sendTransaction").front(), false);
    ASSERT_TRUE(funding.has_value());
    EXPECT_TRUE(funding->signatures_verify());
    // Key pair 1 is the Solana payer.
    EXPECT_EQ(funding->signer_keys(), std::vector<Pubkey>{testing::keypair(1).pubkey()});
    EXPECT_EQ(funding->message.recent_blockhash.display(), testing::kSolanaBlockhash);
    ASSERT_EQ(funding->message.instructions.size(), 1u);
    const auto transfer = funding->instruction(0);
    EXPECT_EQ(transfer.program_id.display(), kSystemProgram);
    EXPECT_EQ(transfer.accounts,
              (std::vector<zelora_instruction::InstructionAccount>{{testing::keypair(1).pubkey(), true, true},
                                                                   {deposit_address_, false, true}}));
    EXPECT_EQ(transfer.data, (std::vector<uint8_t>{2, 0, 0, 0, 0x40, 0x42, 0x0F, 0, 0, 0, 0, 0}));
    // The Solana send uses confirmed, unlike the processed commitment of the Zelora init.
    EXPECT_EQ(testing::request_param(requests(solana_, "sendTransaction").front(), 1)["preflightCommitment"],
              "confirmed");

    // The submission: chain 900, the whole signature, the user, wrapped SOL, the amount.
    const auto submit = requests(zelora_, "submitCrossChainDeposit");
    ASSERT_EQ(submit.size(), 1u);
    EXPECT_EQ(testing::request_param(submit[0], 0), "900");
    EXPECT_EQ(testing::request_param(submit[0], 1), solana_sig);
    EXPECT_EQ(testing::request_param(submit[0], 2), user_text);
    EXPECT_EQ(testing::request_param(submit[0], 3), "So11111111111111111111111111111111111111112");
    // The U256 amount travels as decimal text.
    EXPECT_EQ(testing::request_param(submit[0], 4), "1000000");
}

// --- initialisation of the deposit-addresses account ---

struct InitCase {
    const char* name;
    // Replies are consumed in send order; once they run out, a send is accepted.
    std::vector<Reply> sends;  // answers to the first sends; later ones are accepted
    bool blockhash_fails = false;
    // How many sendTransaction requests reach Zelora.
    size_t sent;
    // How many getLatestBlockhash requests; one per attempt, including a failed one.
    size_t fetches;
    // "<sig>" stands for the signature of the last send, filled in by the test.
    std::vector<std::string> info;  // lines between "Initializing..." and "Solana deposit address"
    std::string warning;            // the WARN line's start, empty for none
    std::string warning_part;       // and a part of it
    // Blocking pauses come from init_deposit_address and the Timer pause from the flow's
    // kAfterInit, which happens only when init succeeded.
    std::vector<Pause> pauses;      // the flow's pauses (the Solana transfer confirms without one)
};
// Lets gtest print a case by its name instead of its bytes.
void PrintTo(const InitCase& c, std::ostream* out) { *out << c.name; }

std::vector<InitCase> init_cases() {
    // Start of the flow's warning text wrapping an init send error, shared by every case whose
    // send finally fails.
    const std::string failed =
        "  Init deposit address failed (may already exist): Failed to init deposit address on "
        "Zelora: Error { request: Some(SendTransaction)";
    const std::string initialized = "  Deposit address initialized on Zelora";
    // An "in use" or "already processed" answer skips the blocking second but keeps the timer
    // second. Each expired blockhash costs one 500ms blocking pause and one more fetch and send.
    // Three expirations, AccountAlreadyInitialized and a signature error all end in one warning
    // and no pause at all. When the third answer is both expired and in use, the in-use logs win
    // because no retry is left, while the same answer on the first attempt is retried.
    return {
        {"sent",
         {},
         false,
         1,
         1,
         {"  Init tx sent: <sig>", initialized},
         "",
         "",
         {{Kind::Blocking, 1s}, {Kind::Timer, 1s}}},
        {"already_in_use", {account_in_use()}, false, 1, 1, {initialized}, "", "", {{Kind::Timer, 1s}}},
        // This very initialisation was sent and taken before: done, as an existing account is.
        {"already_processed",
         {testing::already_processed()},
         false,
         1,
         1,
         {initialized},
         "",
         "",
         {{Kind::Timer, 1s}}},
        {"expired_twice_then_sent",
         {blockhash_not_found(), blockhash_not_found()},
         false,
         3,
         3,
         {"  Blockhash expired, retrying (attempt 1/3)", "  Blockhash expired, retrying (attempt 2/3)",
          "  Init tx sent: <sig>", initialized},
         "",
         "",
         {{Kind::Blocking, 500ms}, {Kind::Blocking, 500ms}, {Kind::Blocking, 1s}, {Kind::Timer, 1s}}},
        {"expired_three_times",
         {blockhash_not_found(), blockhash_not_found(), blockhash_not_found()},
         false,
         3,
         3,
         {"  Blockhash expired, retrying (attempt 1/3)", "  Blockhash expired, retrying (attempt 2/3)"},
         failed,
         "BlockhashNotFound",
         {{Kind::Blocking, 500ms}, {Kind::Blocking, 500ms}}},
        {"third_answer_expired_and_in_use",
         {blockhash_not_found(), blockhash_not_found(),
          preflight_failure("Transaction simulation failed: Blockhash not found", R"("BlockhashNotFound")",
                            kInUseLogs)},
         false,
         3,
         3,
         {"  Blockhash expired, retrying (attempt 1/3)", "  Blockhash expired, retrying (attempt 2/3)",
          initialized},
         "",
         "",
         {{Kind::Blocking, 500ms}, {Kind::Blocking, 500ms}, {Kind::Timer, 1s}}},
        // The blockhash rule comes first: an expired blockhash is retried although the logs say "already in
        // use".
        {"expired_and_in_use_at_first",
         {preflight_failure("Transaction simulation failed: Blockhash not found", R"("BlockhashNotFound")",
                            kInUseLogs)},
         false,
         2,
         2,
         {"  Blockhash expired, retrying (attempt 1/3)", "  Init tx sent: <sig>", initialized},
         "",
         "",
         {{Kind::Blocking, 500ms}, {Kind::Blocking, 1s}, {Kind::Timer, 1s}}},
        {"already_initialized_is_no_success_here",
         {preflight_failure(
             "Transaction simulation failed: Error processing Instruction 0: account already initialized",
             R"({"InstructionError":[0,"AccountAlreadyInitialized"]})")},
         false,
         1,
         1,
         {},
         failed,
         "AccountAlreadyInitialized",
         {}},
        {"blockhash_fetch_fails",
         {},
         true,
         0,
         1,
         {},
         "  Init deposit address failed (may already exist): Failed to get Zelora blockhash: Error { "
         "request: Some(GetLatestBlockhash)",
         "Node is behind",
         {}},
        {"other_error",
         {Reply::error(R"({"code":-32003,"message":"Transaction signature verification failure"})")},
         false,
         1,
         1,
         {},
         failed,
         "signature verification failure",
         {}},
    };
}

// Each parameter runs on a fresh DepositTest fixture.
class DepositInit : public DepositTest, public ::testing::WithParamInterface<InitCase> {};

TEST_P(DepositInit, initialisation_outcome_and_pauses) {
    const InitCase& c = GetParam();
    // Scripted replies override the fixture's default only for the first c.sends.size() sends.
    zelora_.script("sendTransaction", c.sends);
    if (c.blockhash_fails) zelora_.script("getLatestBlockhash", {Reply::error(kNodeBehind)});
    auto context = this->context();

    // Each case reaches a successful deposit, whatever the initialisation did, because the default
    // account read and submission replies succeed.
    const auto result = run(context->perform_real_deposit(user_));
    // An initialisation never ends the flow: the account is read and the deposit goes on.
    ASSERT_TRUE(result.has_value()) << result.error().debug();
    EXPECT_TRUE(result->success);

    const auto sends = requests(zelora_, "sendTransaction");
    EXPECT_EQ(sends.size(), c.sent);
    EXPECT_EQ(requests(zelora_, "getLatestBlockhash").size(), c.fetches);
    std::vector<std::string> info;
    std::string warning;
    // Only lines from the init step up to the address log; every case has at least the PDA and
    // "Initializing..." lines.
    const auto before = lines_before("Solana deposit address");
    ASSERT_GE(before.size(), 2u);
    // Starts at 2 to skip those two opening lines.
    for (size_t i = 2; i < before.size(); ++i) {
        if (before[i].level == spdlog::level::info) info.push_back(before[i].text);
        if (before[i].level == spdlog::level::warn) {
            // The flow logs at most one warning for the initialisation.
            EXPECT_TRUE(warning.empty()) << "a second warning: " << before[i].text;
            warning = before[i].text;
        }
    }
    std::vector<std::string> expected = c.info;
    // Only the last send can be the accepted one, so its signature is the one logged.
    for (std::string& line : expected)
        if (line == "  Init tx sent: <sig>") line = "  Init tx sent: " + zelora_signature(sends.back());
    EXPECT_EQ(info, expected);
    if (c.warning.empty()) {
        EXPECT_TRUE(warning.empty()) << warning;
    } else {
        EXPECT_TRUE(warning.starts_with(c.warning)) << warning;
        EXPECT_NE(warning.find(c.warning_part), std::string::npos) << warning;
    }
    // Pauses of the whole run; the Solana confirmation adds none, so these come from the
    // initialisation alone.
    EXPECT_EQ(time_->pauses(), c.pauses);
    for (const auto& send : sends) {
        const auto tx = testing::sent_transaction(send, true);
        ASSERT_TRUE(tx.has_value());
        // Every attempt, retries included, skips preflight.
        EXPECT_EQ(testing::request_param(send, 1)["skipPreflight"], true);
    }
}

INSTANTIATE_TEST_SUITE_P(Deposit, DepositInit, ::testing::ValuesIn(init_cases()),
                         [](const ::testing::TestParamInfo<InitCase>& param) {
                             return std::string(param.param.name);
                         });

// --- reading the account ---

struct ReadCase {
    const char* name;
    // Replies for the first reads; after them the fixture's good account answers.
    std::vector<Reply> reads;  // the answers to the reads; later reads find the good account
    // Whether the flow should return a value.
    bool ok;
    // Expected full error message when ok is false.
    std::string error;
};
void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.name; }

std::vector<ReadCase> read_cases() {
    const Pubkey address = testing::keypair(21).pubkey();
    // Builds account data of the given length and kind value for the test address, owned by the
    // deposit program.
    const auto bad = [&](size_t size, uint8_t kind) {
        return testing::account_reply(testing::deposit_addresses_data(address, size, kind), kDepositProgram);
    };
    using Layout = p_deposit_addresses::state::DepositAddresses;
    constexpr size_t size = Layout::kSize;
    // wrong differs from the layout's kind by one.
    constexpr uint8_t kind = Layout::kKind, wrong = Layout::kKind + 1;
    const std::string pda = kUserDepositAddresses;
    // Every unparsable reply leads, after three reads, to this same wrapped parse error.
    const std::string unparsed =
        "Failed to get deposit addresses after 3 attempts: Failed to parse deposit addresses: "
        "InvalidAccountData";
    // The ok cases script fewer than three failures, so a good read arrives in time. The failing
    // cases script three bad replies, and the reported error always comes from the third.
    return {
        {"readable_at_once", {}, true, ""},
        {"readable_at_the_third_read", {testing::no_account_reply(), testing::no_account_reply()}, true, ""},
        {"too_short", {bad(size - 1, kind), bad(size - 1, kind), bad(size - 1, kind)}, false, unparsed},
        {"too_long", {bad(size + 1, kind), bad(size + 1, kind), bad(size + 1, kind)}, false, unparsed},
        {"wrong_kind", {bad(size, wrong), bad(size, wrong), bad(size, wrong)}, false, unparsed},
        {"empty", {bad(0, kind), bad(0, kind), bad(0, kind)}, false, unparsed},
        {"missing_throughout",
         {testing::no_account_reply(), testing::no_account_reply(), testing::no_account_reply()},
         false,
         "Failed to get deposit addresses after 3 attempts: Failed to get deposit addresses account: Error { "
         "request: None, kind: RpcError(ForUser(\"AccountNotFound: pubkey=" +
             pda + "\")) }"},
        // The last error is the one reported.
        {"node_error_last",
         {testing::no_account_reply(), bad(size - 1, kind), Reply::error(kNodeBehind)},
         false,
         "Failed to get deposit addresses after 3 attempts: Failed to get deposit addresses account: Error { "
         "request: None, kind: RpcError(ForUser(\"AccountNotFound: pubkey=" +
             pda + ": RPC response error -32005: Node is behind; \")) }"},
    };
}

class DepositRead : public DepositTest, public ::testing::WithParamInterface<ReadCase> {};

// Checks read counts, retry lines, pauses and, on failure, that nothing further happened.
TEST_P(DepositRead, reads_the_account_up_to_three_times) {
    const ReadCase& c = GetParam();
    zelora_.script("getAccountInfo", c.reads);
    auto context = this->context();

    const auto result = run(context->perform_real_deposit(user_));
    EXPECT_EQ(result.has_value(), c.ok);
    // Ok cases fail once for each scripted reply, e.g. two for readable_at_the_third_read; failing
    // cases fail all three reads.
    const size_t failed_reads = c.ok ? c.reads.size() : 3;
    // Ok cases add the good read after the failures: 2 + 1 = 3 for readable_at_the_third_read.
    EXPECT_EQ(requests(zelora_, "getAccountInfo").size(), c.ok ? c.reads.size() + 1 : 3);
    std::vector<std::string> retries;
    for (const LogLine& line : logs_.lines())
        if (line.text.starts_with("  Retry")) retries.push_back(line.text);
    std::vector<std::string> expected;
    // No retry line follows the last read, so at most two: three failed reads give "Retry 1/3" and
    // "Retry 2/3".
    for (size_t i = 1; i <= std::min<size_t>(failed_reads, 2); ++i)
        expected.push_back("  Retry " + std::to_string(i) + "/3: waiting for account...");
    EXPECT_EQ(retries, expected);
    // The Solana transfer confirms at its first status query, without a pause.
    EXPECT_EQ(time_->count(Kind::Timer, 500ms), expected.size());

    if (c.ok) {
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->recipient, deposit_address_.display());
        expect_counters(1, 1, 0, 1'000'000);
    } else {
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().message(), c.error);
        // The error carries its message alone, with no chained causes.
        EXPECT_TRUE(result.error().causes().empty());
        // Nothing was sent on Solana and no counter moved.
        EXPECT_TRUE(requests(solana_, "sendTransaction").empty());
        EXPECT_TRUE(requests(zelora_, "submitCrossChainDeposit").empty());
        expect_counters(0, 0, 0, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Deposit, DepositRead, ::testing::ValuesIn(read_cases()),
                         [](const ::testing::TestParamInfo<ReadCase>& param) {
                             return std::string(param.param.name);
                         });

// --- the submission and its counters ---

struct SubmitCase {
    const char* name;
    // Reply to submitCrossChainDeposit, replacing the fixture's "Submitted".
    Reply reply;
    bool success;
    // Compared against the end of the flow's "Deposit submitted" INFO line.
    std::string info;   // the reply line's status, empty when the submission failed
    // Only a prefix is compared, since RPC errors can carry extra text.
    std::string error;  // the result's error text, or its start
};
void PrintTo(const SubmitCase& c, std::ostream* out) { *out << c.name; }

std::vector<SubmitCase> submit_cases() {
    const auto status = [](const char* name) {
        // Wraps a status name as the JSON string result of the reply envelope.
        return Reply::result(envelope("\"" + std::string(name) + "\""));
    };
    // Both "Submitted" and "Duplicate" count as accepted. Every other status is a refusal that
    // still logs the reply line, while an RPC error logs a warning instead.
    return {
        {"submitted", status("Submitted"), true, "Submitted", ""},
        {"duplicate", status("Duplicate"), true, "Duplicate", ""},
        // Zelora answered but did not take the deposit: a failed deposit that names the status.
        {"validation_failed", status("ValidationFailed"), false, "ValidationFailed",
         "Zelora did not accept the deposit: ValidationFailed"},
        {"invalid_format", status("InvalidFormat"), false, "InvalidFormat",
         "Zelora did not accept the deposit: InvalidFormat"},
        {"internal_error", status("InternalError"), false, "InternalError",
         "Zelora did not accept the deposit: InternalError"},
        {"cant_process", status("CantProcess"), false, "CantProcess",
         "Zelora did not accept the deposit: CantProcess"},
        {"node_error", Reply::error(R"({"code":-32000,"message":"boom"})"), false, "",
         "RPC response error -32000: boom"},
    };
}

class DepositSubmit : public DepositTest, public ::testing::WithParamInterface<SubmitCase> {};

TEST_P(DepositSubmit, counts_only_what_zelora_took) {
    const SubmitCase& c = GetParam();
    zelora_.reply("submitCrossChainDeposit", c.reply);
    auto context = this->context();

    const auto result = run(context->perform_real_deposit(user_));
    // Even a refused or failed submission returns a value, because funding already succeeded.
    ASSERT_TRUE(result.has_value()) << result.error().debug();
    const std::string sig = solana_signature();
    EXPECT_EQ(result->success, c.success);
    EXPECT_EQ(result->tx_signature, sig);
    EXPECT_EQ(result->recipient, deposit_address_.display());
    EXPECT_EQ(result->amount, 1'000'000u);
    if (c.success) {
        EXPECT_FALSE(result->error.has_value());
        expect_counters(1, 1, 0, 1'000'000);
    } else {
        ASSERT_TRUE(result->error.has_value());
        EXPECT_TRUE(result->error->starts_with(c.error)) << *result->error;
        // The attempt is still counted in total and failed, but its lamports are not added.
        expect_counters(1, 0, 1, 0);
    }
    // The last INFO-or-higher line is always the submission's own line.
    const LogLine last = lines().back();
    if (!c.info.empty()) {
        EXPECT_EQ(last, (LogLine{spdlog::level::info,
                                 "Deposit submitted to Zelora: user=" + user_.display().substr(0, 8) +
                                     ", tx=" + sig.substr(0, 16) + ", response=" + c.info}));
    } else {
        EXPECT_EQ(last.level, spdlog::level::warn);
        // The warning shows the error's debug form, while result->error holds the display form
        // checked above.
        EXPECT_TRUE(last.text.starts_with(
            "Failed to submit deposit to Zelora: Error { request: Some(SubmitCrossChainDeposit), kind: "
            "RpcError(RpcResponseError { code: -32000, message: \"boom\""))
            << last.text;
    }
}

INSTANTIATE_TEST_SUITE_P(Deposit, DepositSubmit, ::testing::ValuesIn(submit_cases()),
                         [](const ::testing::TestParamInfo<SubmitCase>& param) {
                             return std::string(param.param.name);
                         });

// --- the Solana funding ---

TEST_F(DepositTest, failed_solana_blockhash_ends_the_flow_without_counting) {
    // The transfer fails before any send: no Solana transaction and no Zelora submission, and so
    // no counter moves.
    solana_.reply("getLatestBlockhash", Reply::error(R"({"code":-32000,"message":"boom"})"));
    auto context = this->context();
    const auto result = run(context->perform_real_deposit(user_));
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error().message().starts_with("Failed to get Solana blockhash: "))
        << result.error().message();
    EXPECT_NE(result.error().message().find("boom"), std::string::npos);
    EXPECT_TRUE(requests(solana_, "sendTransaction").empty());
    EXPECT_TRUE(requests(zelora_, "submitCrossChainDeposit").empty());
    expect_counters(0, 0, 0, 0);
}

TEST_F(DepositTest, failed_solana_send_ends_the_flow_without_counting) {
    // Every Solana send is refused, not just the first.
    solana_.respond("sendTransaction", [](const testing::Request&) {
        return Reply::error(
            R"({"code":-32002,"message":"Transaction simulation failed: insufficient funds"})");
    });
    auto context = this->context();
    const auto result = run(context->perform_real_deposit(user_));
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error().message().starts_with("Failed to send Solana transaction: "))
        << result.error().message();
    EXPECT_NE(result.error().message().find("insufficient funds"), std::string::npos);
    EXPECT_TRUE(requests(zelora_, "submitCrossChainDeposit").empty());
    expect_counters(0, 0, 0, 0);
}

TEST_F(DepositTest, failed_solana_transaction_ends_the_flow_without_counting) {
    // The send succeeds, but the status query finds the transfer finalized with an instruction
    // error, which the flow also treats as a failed funding.
    solana_.reply(
        "getSignatureStatuses",
        Reply::result(envelope(
            R"([{"slot":1,"confirmations":null,"status":{"Err":{"InstructionError":[0,{"Custom":1}]}},"err":{"InstructionError":[0,{"Custom":1}]},"confirmationStatus":"finalized"}])")));
    auto context = this->context();
    const auto result = run(context->perform_real_deposit(user_));
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error().message().starts_with("Failed to send Solana transaction: "))
        << result.error().message();
    EXPECT_TRUE(requests(zelora_, "submitCrossChainDeposit").empty());
    expect_counters(0, 0, 0, 0);
}

// The reader hands back the whole account, the bytes the simulator does not read included.
TEST_F(DepositTest, the_read_account_carries_all_its_bytes_unchanged) {
    // Starts from a well-formed account for deposit_address_.
    std::vector<uint8_t> data = testing::deposit_addresses_data(deposit_address_);
    // Overwrites every byte except byte 0 and bytes 72 to 103 with i * 7 + 3 (byte 1 becomes 10,
    // byte 104 becomes 731 mod 256 = 219), so the address check below depends only on the bytes
    // left as built.
    for (size_t i = 1; i < data.size(); ++i)
        if (i < 72 || i >= 104) data[i] = static_cast<uint8_t>(i * 7 + 3);
    zelora_.reply("getAccountInfo", testing::account_reply(data, kDepositProgram));
    auto context = this->context();

    // Called directly, outside the flow, so exactly one read is made and no retry wraps an error.
    const auto account = context->get_deposit_addresses(user_);
    ASSERT_TRUE(account.has_value()) << account.error().debug();
    EXPECT_TRUE(std::ranges::equal(account->bytes(), data));
    EXPECT_EQ(account->fields().solana_deposit_address, deposit_address_);
    const auto reads = requests(zelora_, "getAccountInfo");
    ASSERT_EQ(reads.size(), 1u);
    // The read asks for the user's PDA.
    EXPECT_EQ(testing::request_param(reads[0], 0), kUserDepositAddresses);
}

}  // namespace
}  // namespace velkor
