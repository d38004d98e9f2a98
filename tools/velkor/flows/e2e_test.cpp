/*
 * Drives test_e2e_flow and init_solana_liquidity against fake Zelora and Solana nodes and a
 * recording clock, checking the transactions sent, the RPC requests made, the exact log lines and
 * the errors returned. The E2eTest fixture answers each RPC method with a standing reply or a
 * handler. Its token-account handler plays a script of balances, optionally preceded by node
 * errors, and its sendTransaction handler records withdrawal requests so their accounts can be
 * read back. Most tests loop over a table of cases against one fixture, so they count requests and
 * pauses as growth, or clear logs and time between cases. The clock moves only by recorded pauses,
 * which makes every duration checked here exact.
 */
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "contracts/p-zelora/associated-token-account/address.hpp"
#include "contracts/p-zelora/p-shared-lib/ids.hpp"
#include "contracts/p-zelora/p-shared-lib/origin_mint.hpp"
#include "contracts/p-zelora/programs/p-bridge/builder.hpp"
#include "contracts/p-zelora/programs/p-deposit-addresses/builder.hpp"
#include "contracts/p-zelora/programs/p-minter/builder.hpp"
#include "solana-client/instructions/instructions.hpp"
#include "tests/support/hex.hpp"
#include "tools/velkor/bank/bank.hpp"
#include "tools/velkor/base/error.hpp"
#include "tools/velkor/base/text.hpp"
#include "tools/velkor/flows/context.hpp"
#include "tools/velkor/testing/bridge_testing.hpp"
#include "tools/velkor/testing/testing.hpp"
#include "tools/velkor/testing/wire_testing.hpp"

namespace velkor {
namespace {

using namespace std::chrono_literals;
using spdlog::level::info;
using spdlog::level::warn;
using testing::b58;
using testing::envelope;
using testing::LogLine;
using testing::Reply;
using Kind = testing::RecordingTime::Kind;

// The same banner text the flow prints around its title and its summary; the log checks compare
// against it.
const std::string kRule = "==============================================";

// ---- against the fake nodes ----

// A cluster where every step succeeds: the deposit-addresses account exists, the Zelora payer's
// wrapped-SOL account shows `balances_` one read after the other (the last one stays), the
// validators sign the root and the withdrawal at once, and the withdrawal-request account of
// whatever request reached Zelora carries the Solana payer as destination.
class E2eTest : public testing::SimTest {
  protected:
    // The handlers run when the fake nodes answer and share balances_, failed_reads_ and
    // withdrawal_requests_ with the test bodies, which is why every access takes mutex_.
    E2eTest() {
        zelora_.respond("getAccountInfo", [this](const testing::Request& r) {
            const std::string address = testing::request_param(r, 0);
            std::lock_guard lock(mutex_);
            if (address == deposit_addresses().display()) return account(deposit_account());
            if (address == token_account().display()) {
                // Node errors come first, one per read. They make a read actually fail, unlike the
                // null reply below.
                if (failed_reads_ > 0) {
                    --failed_reads_;
                    return Reply::error(R"({"code":-32005,"message":"node is behind"})");
                }
                // The last entry is never popped, so once the deque holds a single value every
                // later read returns it.
                const auto balance = balances_.front();
                if (balances_.size() > 1) balances_.pop_front();
                // A nullopt entry answers as a missing account. The tests show the flow reading
                // that as a zero balance, not as a failed read.
                if (!balance) return Reply::result(envelope("null"));
                // A 165-byte token account that is all zero except for the amount written at byte
                // 64.
                std::vector<uint8_t> data(165, 0);
                testing::put_u64(data, 64, *balance);
                return account(data);
            }
            // Only addresses seen in a bridge instruction sent to Zelora get withdrawal-request
            // data; every other address is null.
            if (withdrawal_requests_.contains(address)) return account(request_account());
            return Reply::result(envelope("null"));
        });
        // Remember the withdrawal requests that reach Zelora, so that their accounts can be read.
        zelora_.respond("sendTransaction", [this](const testing::Request& r) {
            if (auto tx = testing::sent_transaction(r, true)) {
                for (size_t i = 0; i < tx->message.instructions.size(); ++i) {
                    const auto ix = tx->instruction(i);
                    // The fourth account of a bridge instruction is recorded as the request's
                    // address; bridge instructions with fewer accounts are ignored.
                    if (ix.program_id == p_bridge::program_id() && ix.accounts.size() > 3) {
                        std::lock_guard lock(mutex_);
                        withdrawal_requests_.insert(ix.accounts[3].pubkey.display());
                    }
                }
            }
            // Every transaction, bridge or not, is then answered by the echo helper.
            return testing::echo_signature(true)(r);
        });
        zelora_.reply("submitCrossChainDeposit", Reply::result(envelope(R"("Submitted")")));
        zelora_.reply("submitCrossChainCompleteWithdrawal", Reply::result(envelope(R"("Submitted")")));
        const auto& v = testing::three_validators();
        // Three validators' keys and signatures for epoch 7 let the merkle-root sync succeed; the
        // sync-failure case scripts an empty set instead.
        zelora_.reply("getBlsMerkleRootSignatures",
                      Reply::result(envelope(fmt::format(
                          R"({{"merkle_root":"{}","epoch":7,"bls_pubkeys":{},"bls_signatures":{},"bump":1}})",
                          b58(testing::counting_bytes(1)), testing::json_texts(v.pubkeys),
                          testing::json_texts(v.signatures)))));
        zelora_.reply("getCrossChainWithdrawalSignatures",
                      testing::withdrawal_signatures_reply(v.pubkeys, v.signatures));
        zelora_.reply("getBlsMerkleProof", testing::proof_reply("1", {b58(testing::counting_bytes(9))}));
        // Solana knows no accounts and has no vault token balance, so a run with these replies
        // always funds the vault in its first Solana transaction.
        solana_.reply("getAccountInfo", testing::no_account_reply());
        solana_.reply("getTokenAccountBalance",
                      Reply::error(R"({"code":-32602,"message":"Invalid param: could not find account"})"));
    }

    static Reply account(const std::vector<uint8_t>& data) { return testing::account_reply(data); }
    static Pubkey zelora_payer() { return testing::keypair(2).pubkey(); }
    static Pubkey solana_payer() { return testing::keypair(1).pubkey(); }
    static Pubkey deposit_address() { return testing::keypair(7).pubkey(); }
    static Pubkey deposit_addresses() {
        return p_deposit_addresses::pda::deposit_addresses(p_deposit_addresses::program_id(), zelora_payer());
    }
    static Pubkey token_account() {
        // 900 is also the first parameter of the deposit report checked below. This must be the
        // address the flow reads, or every balance read falls through to the null branch.
        const Pubkey mint = p_minter::pda::mint(
            p_minter::program_id(), 900, p_shared_lib::origin_mint_hash(p_shared_lib::ids::kWrappedSolMint));
        return zpl_associated_token_account_client::address::get_associated_token_address_with_program_id(
            zelora_payer(), mint, p_shared_lib::ids::zelora_token_program());
    }
    static std::vector<uint8_t> deposit_account() {
        return testing::deposit_addresses_data(deposit_address());
    }
    static std::vector<uint8_t> request_account() {
        return testing::withdrawal_request_data(p_shared_lib::ids::kWrappedSolMint, solana_payer().display(),
                                                990'000, 42);
    }
    // Replaces the whole script under the lock; the first entry answers the read before the
    // deposit.
    void set_balances(std::deque<std::optional<uint64_t>> balances) {
        std::lock_guard lock(mutex_);
        balances_ = std::move(balances);
    }

    // Lines at info and above, so WARN lines are included.
    std::vector<LogLine> lines() const { return logs_.lines_from_level(info); }
    //! The lines from the first equal to `from` up to (not including) the first equal to `to`.
    std::vector<LogLine> lines_between(const std::string& from, const std::string& to) const {
        // If `from` never appears, both ends are the end and the result is empty. Passing "" as
        // `to` stops at the first blank line, which each step prints last.
        const auto all = lines();
        auto begin = std::find_if(all.begin(), all.end(), [&](const LogLine& l) { return l.text == from; });
        auto end = std::find_if(begin, all.end(), [&](const LogLine& l) { return l.text == to; });
        return {begin, end};
    }
    bool logged(const std::string& text) const {
        for (const auto& line : lines())
            if (line.text == text) return true;
        return false;
    }

    std::vector<testing::WireTransaction> solana_sent() const {
        return testing::sent_transactions(solana_, false);
    }
    Pubkey bank() const { return Pubkey::from_str(config_.solana_bank_program_id).value(); }

    // The fake nodes, logs and recorded time are not reset here, so tests that run more than once
    // count requests as differences and clear logs or time themselves.
    [[nodiscard]] Result<E2eResult> run_e2e() {
        auto context = this->context();
        return run(context->test_e2e_flow());
    }

    std::mutex mutex_;
    std::deque<std::optional<uint64_t>> balances_{0, 0, 0,
                                                  1'000'000};  // before the deposit, then the wait's reads
    std::set<std::string> withdrawal_requests_;
    int failed_reads_ = 0;  // token-account reads answered with a node error before `balances_`
};

// One context serves every case. The balance reply is swapped per case, and sends are counted as
// growth over the running total.
TEST_F(E2eTest, liquidity_is_added_only_below_the_target) {
    const Pubkey vault = bank::pda::vault(bank());
    const Pubkey vault_ata = velkor_solana::get_associated_token_address_with_program_id(
        vault, velkor_solana::kNativeMint, velkor_solana::kTokenProgramId);
    // Only "amount" is compared with the target; uiAmount stays 0.1 whatever the amount.
    auto balance_reply = [](const std::string& amount) {
        return Reply::result(
            envelope(R"({"amount":")" + amount + R"(","decimals":9,"uiAmount":0.1,"uiAmountString":"0.1"})"));
    };
    struct Case {
        std::string name;
        Reply balance;
        std::string line;  // after the two address lines
        bool sends;
    };
    // Every failure to read falls to the create path, and an amount that does not parse counts as
    // 0 and is topped up.
    const std::vector<Case> cases = {
        {"exactly the target", balance_reply("100000000"),
         "  Bank vault wSOL ATA already has 100000000 lamports, skipping", false},
        {"more than the target", balance_reply("250000000"),
         "  Bank vault wSOL ATA already has 250000000 lamports, skipping", false},
        {"one lamport short", balance_reply("99999999"),
         "  Bank vault wSOL ATA exists with 99999999 lamports, will add more", true},
        {"an amount that does not read", balance_reply("lots"),
         "  Bank vault wSOL ATA exists with 0 lamports, will add more", true},
        {"no account", Reply::error(R"({"code":-32602,"message":"Invalid param: could not find account"})"),
         "  Bank vault wSOL ATA doesn't exist, will create and fund", true},
        {"a node error", Reply::error(R"({"code":-32005,"message":"Node is behind"})"),
         "  Bank vault wSOL ATA doesn't exist, will create and fund", true},
    };
    auto context = this->context();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        solana_.reply("getTokenAccountBalance", c.balance);
        logs_.clear();
        const size_t sends_before = requests(solana_, "sendTransaction").size();
        const auto done = run(context->init_solana_liquidity(0.1));
        ASSERT_TRUE(done.has_value()) << done.error().message();
        std::vector<std::string> expected = {"Initializing Solana-side liquidity infrastructure...",
                                             "  Bank vault: " + vault.display(),
                                             "  Bank vault wSOL ATA: " + vault_ata.display(), c.line};
        const auto sent = solana_sent();
        // Exactly one transaction for each funding case, and none when the vault already holds the
        // target.
        ASSERT_EQ(sent.size(), sends_before + (c.sends ? 1 : 0));
        if (c.sends) {
            const auto& tx = sent.back();
            expected.push_back("  Bank vault wSOL funded with 0.1 SOL: " + b58(tx.signatures[0]));
            EXPECT_EQ(tx.signer_keys(), std::vector<Pubkey>{solana_payer()});
            EXPECT_TRUE(tx.signatures_verify());
            // The three instructions are pinned in order (account creation, lamport transfer,
            // native sync), each with its program, accounts and data.
            ASSERT_EQ(tx.message.instructions.size(), 3u);
            const auto create = tx.instruction(0);
            EXPECT_EQ(create.program_id, velkor_solana::kAssociatedTokenProgramId);
            // The creation's accounts in order: the Solana payer as writable signer, then the
            // vault's token account, the vault, the mint, the default Pubkey and the token
            // program.
            EXPECT_EQ(create.accounts, (std::vector<zelora_instruction::InstructionAccount>{
                                           {solana_payer(), true, true},
                                           {vault_ata, false, true},
                                           {vault, false, false},
                                           {velkor_solana::kNativeMint, false, false},
                                           {Pubkey{}, false, false},
                                           {velkor_solana::kTokenProgramId, false, false}}));
            EXPECT_EQ(create.data, std::vector<uint8_t>{1});
            // The whole target moves, whatever is there already: u32 2, then 100,000,000 little-endian.
            const auto transfer = tx.instruction(1);
            EXPECT_EQ(transfer.program_id, Pubkey{});
            EXPECT_EQ(transfer.accounts, (std::vector<zelora_instruction::InstructionAccount>{
                                             {solana_payer(), true, true}, {vault_ata, false, true}}));
            EXPECT_EQ(velkor_test::to_hex(transfer.data), "0200000000e1f50500000000");
            const auto sync = tx.instruction(2);
            EXPECT_EQ(sync.program_id, velkor_solana::kTokenProgramId);
            EXPECT_EQ(sync.accounts,
                      (std::vector<zelora_instruction::InstructionAccount>{{vault_ata, false, true}}));
            EXPECT_EQ(sync.data, std::vector<uint8_t>{17});
        }
        std::vector<std::string> got;
        for (const auto& line : lines()) got.push_back(line.text);
        EXPECT_EQ(got, expected);
    }
    // The balance is asked for the vault's wrapped-SOL account at the client's level.
    EXPECT_EQ(nlohmann::json::parse(requests(solana_, "getTokenAccountBalance")[0].body)["params"],
              (nlohmann::json{vault_ata.display(), {{"commitment", "finalized"}}}));
}

// Each failure carries its step's prefix: a blockhash failure keeps its own, and a refused send
// gets the label init_solana_liquidity passes.
TEST_F(E2eTest, liquidity_failures_name_the_step) {
    struct Case {
        std::string name;
        std::function<void()> arrange;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"no blockhash",
         [&] {
             // The scripted error answers only the next call. The later case needs its blockhash
             // query to succeed in order to reach its send error.
             solana_.script("getLatestBlockhash", {Reply::error(R"({"code":-32005,"message":"behind"})")});
         },
         "Failed to get Solana blockhash: RPC response error -32005: behind"},
        {"refused",
         [&] { solana_.script("sendTransaction", {Reply::error(R"({"code":-32002,"message":"no SOL"})")}); },
         "Failed to init bank vault wSOL: RPC response error -32002: no SOL"},
    };
    auto context = this->context();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        const auto done = run(context->init_solana_liquidity(0.1));
        ASSERT_FALSE(done.has_value());
        EXPECT_EQ(done.error().message(), c.error);
    }
}

// One run with the fixture's defaults: 0 before the deposit, then 0, 0 and 1,000,000, with every
// Solana confirmation found at its first status query.
TEST_F(E2eTest, a_full_run_crosses_the_bridge_both_ways) {
    const auto result = run_e2e();
    ASSERT_TRUE(result.has_value()) << result.error().message();

    // Solana saw, in order: the vault funding, the deposit, the merkle-root update, the payout.
    const auto sent = solana_sent();
    // The vault funding comes first because the fixture reports no vault balance.
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0].message.instructions.size(), 3u);
    // The deposit moves lamports from the Solana payer to the address stored in the Zelora payer's
    // deposit-addresses account.
    const auto deposit = sent[1].instruction(0);
    EXPECT_EQ(deposit.program_id, Pubkey{});
    EXPECT_EQ(deposit.accounts, (std::vector<zelora_instruction::InstructionAccount>{
                                    {solana_payer(), true, true}, {deposit_address(), false, true}}));
    EXPECT_EQ(velkor_test::to_hex(deposit.data), "0200000040420f0000000000");
    EXPECT_EQ(sent[2].instruction(0).program_id, bank());
    EXPECT_EQ(velkor_test::to_hex(sent[2].instruction(0).data).substr(0, 16), "0de991853fd4c7c4");
    ASSERT_EQ(sent[3].message.instructions.size(), 3u);
    EXPECT_EQ(velkor_test::to_hex(sent[3].instruction(2).data).substr(0, 16), "2e65430b4c890cad");
    // All four transactions are signed by the Solana payer alone.
    for (const auto& tx : sent) {
        EXPECT_EQ(tx.signer_keys(), std::vector<Pubkey>{solana_payer()});
        EXPECT_TRUE(tx.signatures_verify());
    }
    const std::string deposit_sig = b58(sent[1].signatures[0]);
    const std::string withdrawal_sig = b58(sent[3].signatures[0]);

    // Zelora was told of the deposit for the Zelora payer and of the completed withdrawal.
    const auto deposits = requests(zelora_, "submitCrossChainDeposit");
    ASSERT_EQ(deposits.size(), 1u);
    // The params are 900, the deposit's Solana signature, the Zelora payer, the wrapped-SOL mint,
    // and the amount as a decimal string.
    EXPECT_EQ(nlohmann::json::parse(deposits[0].body)["params"],
              (nlohmann::json{"900", deposit_sig, zelora_payer().display(),
                              std::string(p_shared_lib::ids::kWrappedSolMint), "1000000"}));
    const auto completions = requests(zelora_, "submitCrossChainCompleteWithdrawal");
    ASSERT_EQ(completions.size(), 1u);
    EXPECT_EQ(testing::request_param(completions[0], 1), withdrawal_sig);

    EXPECT_EQ(result->deposited, 1'000'000u);
    EXPECT_EQ(result->withdrawn, 1'000'000u);
    // The clock advances only by recorded pauses, so the run's measured duration must equal their
    // sum.
    Duration paused{0};
    for (const auto& p : time_->pauses()) paused += p.duration;
    EXPECT_EQ(result->duration, paused);
    EXPECT_EQ(time_->count(Kind::Timer, 2s), 2u);  // the balance showed at the third read

    const std::string user = zelora_payer().display();
    const std::vector<LogLine> head = {
        {info, kRule}, {info, "  End-to-End Test: Deposit \xe2\x86\x92 Withdrawal"},          {info, kRule},
        {info, ""},    {info, "--- Step 0a: Initializing Zelora minting infrastructure ---"},
    };
    const auto all = lines();
    ASSERT_GE(all.size(), head.size());
    // The first five lines are fixed. Between each pair of anchors below, only the exact lines
    // listed may appear.
    EXPECT_EQ(std::vector<LogLine>(all.begin(), all.begin() + 5), head);
    EXPECT_EQ(
        lines_between("  Minting infrastructure initialized successfully",
                      "--- Step 0b: Initializing Solana liquidity ---"),
        (std::vector<LogLine>{{info, "  Minting infrastructure initialized successfully"}, {info, ""}}));
    EXPECT_EQ(lines_between("  Solana liquidity initialized successfully",
                            "--- Step 1: Deposit (Solana \xe2\x86\x92 Zelora) ---"),
              (std::vector<LogLine>{{info, "  Solana liquidity initialized successfully"},
                                    {info, ""},
                                    {info, "User: " + user},
                                    {info, "Deposit amount: 1000000 lamports"},
                                    {info, ""}}));
    // Five lines from the success line to the blank one. The duration text depends on how the flow
    // formats the clock, so only its prefix is checked.
    const auto step1 =
        lines_between("  Deposit successful!", "--- Step 2: Waiting for deposit processing ---");
    ASSERT_EQ(step1.size(), 5u);
    EXPECT_EQ(step1[1].text, "  Amount: 1000000 lamports");
    EXPECT_EQ(step1[2].text, "  Solana tx: " + deposit_sig.substr(0, 32));
    EXPECT_TRUE(step1[3].text.starts_with("  Duration: ")) << step1[3].text;
    EXPECT_EQ(lines_between("--- Step 2: Waiting for deposit processing ---",
                            "--- Step 3: Syncing merkle root to Solana ---"),
              (std::vector<LogLine>{{info, "--- Step 2: Waiting for deposit processing ---"},
                                    {info, "  Waiting for token balance... current: 0 (attempt 1/30)"},
                                    {info, "  Waiting for token balance... current: 0 (attempt 2/30)"},
                                    {info, "  Token balance confirmed: 1000000 lamports (attempt 3)"},
                                    {info, ""}}));
    EXPECT_EQ(lines_between("  Merkle root synced successfully",
                            "--- Step 4: Withdrawal (Zelora \xe2\x86\x92 Solana) ---"),
              (std::vector<LogLine>{{info, "  Merkle root synced successfully"}, {info, ""}}));
    const std::vector<LogLine> summary = {
        {info, ""},
        {info, kRule},
        {info, "  END-TO-END TEST COMPLETE!"},
        {info, kRule},
        {info, "  Deposit: 1000000 lamports"},
        {info, "  Withdrawal: 1000000 lamports"},
        {info, "  Deposit tx: " + deposit_sig.substr(0, 32)},
        {info, "  Withdrawal tx: " + withdrawal_sig.substr(0, 32)},
        // The run's recorded pauses add up to 6.5 s: the deposit flow's 2 s, the sync's status poll
        // and the two 2 s waits; every Solana confirmation ends at its first status query.
        {info, "  Total duration: 6.5s"},
        {info, ""},
        {info, "  Solana deposit tx: https://explorer.solana.com/tx/" + deposit_sig + "?cluster=devnet"},
        {info,
         "  Solana withdrawal tx: https://explorer.solana.com/tx/" + withdrawal_sig + "?cluster=devnet"},
    };
    // The summary must be the very last lines of the whole log.
    EXPECT_EQ(std::vector<LogLine>(all.end() - static_cast<std::ptrdiff_t>(summary.size()), all.end()),
              summary);
    EXPECT_EQ(result->duration, 6500ms);
}

// Each case runs the full flow once with a new balance script. The first entry is the
// before-balance, so the wait's target moves with it.
TEST_F(E2eTest, the_balance_wait_looks_for_this_runs_tokens) {
    struct Case {
        std::string name;
        std::deque<std::optional<uint64_t>> balances;  // the read before the deposit first
        std::vector<std::string> lines;                // of step 2 after its title
        std::string error;                             // empty: the test goes on
        size_t pauses;
    };
    // Thirty polls that never confirm, once with an empty account and once with 5,000,000 tokens
    // of an earlier run. The replace swaps the ten characters of "current: 0".
    std::vector<std::string> thirty;
    for (int n = 1; n <= 30; ++n)
        thirty.push_back(fmt::format("  Waiting for token balance... current: 0 (attempt {}/30)", n));
    std::vector<std::string> thirty_of_earlier = thirty;
    for (auto& line : thirty_of_earlier) line.replace(line.find("current: 0"), 10, "current: 5000000");
    const std::vector<Case> cases = {
        {"minted at once",
         {0, 1'000'000},
         {"  Token balance confirmed: 1000000 lamports (attempt 1)"},
         "",
         0},
        {"tokens of an earlier run wait for this run's deposit",
         {5'000'000, 5'000'000, 5'000'000, 6'000'000},
         {"  Waiting for token balance... current: 5000000 (attempt 1/30)",
          "  Waiting for token balance... current: 5000000 (attempt 2/30)",
          "  Token balance confirmed: 6000000 lamports (attempt 3)"},
         "",
         2},
        {"an unreadable account before the deposit counts as empty",
         {std::nullopt, 1'000'000},
         {"  Token balance confirmed: 1000000 lamports (attempt 1)"},
         "",
         0},
        {"never minted",
         {0},
         thirty,
         "Deposit not reflected in balance after 60 seconds. Current balance: 0 lamports",
         30},
        {"an earlier run's tokens alone never confirm",
         {5'000'000},
         thirty_of_earlier,
         "Deposit not reflected in balance after 60 seconds. Current balance: 5000000 lamports",
         30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_balances(c.balances);
        // Time is cleared per case so the pause count belongs to this run; withdrawal reports are
        // counted as growth because requests build up across cases.
        time_->clear();
        const size_t payouts_before = requests(zelora_, "submitCrossChainCompleteWithdrawal").size();
        const auto result = run_e2e();
        // Step 2's lines after its title, up to the first blank line.
        auto got = lines_between("--- Step 2: Waiting for deposit processing ---", "");
        ASSERT_FALSE(got.empty());
        got.erase(got.begin());
        std::vector<LogLine> expected;
        for (const auto& text : c.lines) expected.push_back({info, text});
        EXPECT_EQ(got, expected);
        // One 2 s pause per unconfirmed poll, so 30 on a time-out and none when the first poll
        // confirms.
        EXPECT_EQ(time_->count(Kind::Timer, 2s), c.pauses);
        const size_t payouts =
            requests(zelora_, "submitCrossChainCompleteWithdrawal").size() - payouts_before;
        // A time-out ends the run before step 3, so no withdrawal is reported.
        if (c.error.empty()) {
            EXPECT_TRUE(result.has_value()) << result.error().message();
            EXPECT_EQ(payouts, 1u);
        } else {
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(result.error().message(), c.error);
            EXPECT_EQ(payouts, 0u);
            EXPECT_FALSE(logged("--- Step 3: Syncing merkle root to Solana ---"));
        }
    }
}

TEST_F(E2eTest, the_last_failed_read_shows_as_zero_in_the_time_out) {
    // After the before-balance and one zero poll, the account answers null to every later read,
    // which still shows as 0 in the time-out message.
    set_balances({0, 0, std::nullopt});
    const auto result = run_e2e();
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message(),
              "Deposit not reflected in balance after 60 seconds. Current balance: 0 lamports");
    EXPECT_TRUE(logged("  Waiting for token balance... current: 0 (attempt 30/30)"));
}

// Unlike the null account, node errors before the deposit are retried, and 30 of them end the run
// before anything is deposited.
TEST_F(E2eTest, a_failed_read_before_the_deposit_is_retried_and_never_taken_as_empty) {
    // The read's error as the flow logs it, repeated in each warning and in the final error.
    const std::string cause = "AccountNotFound: pubkey=" + token_account().display() +
                              ": RPC response error -32005: node is behind; ";
    std::vector<LogLine> thirty_failures;
    for (int n = 1; n <= 30; ++n)
        thirty_failures.push_back(
            {warn, fmt::format("  Failed to read token balance: {} (attempt {}/30)", cause, n)});
    struct Case {
        std::string name;
        int failed_reads;
        std::vector<LogLine> warnings;  // between the deposit amount line and the deposit step
        std::string error;
        size_t pauses;    // of 2 s
        size_t deposits;  // submitCrossChainDeposit requests
    };
    // Two failures cost two pauses before the 5,000,000 read, and the wait for 6,000,000 then adds
    // 30. Thirty failures cost 29 pauses, since the last attempt sleeps no more, and no deposit is
    // submitted.
    const std::vector<Case> cases = {
        // 5,000,000 tokens were there; the deposit is answered but never minted.
        {"two failed reads, then the earlier run's tokens",
         2,
         {{warn, "  Failed to read token balance: " + cause + " (attempt 1/30)"},
          {warn, "  Failed to read token balance: " + cause + " (attempt 2/30)"}},
         "Deposit not reflected in balance after 60 seconds. Current balance: 5000000 lamports",
         2 + 30,
         1},
        {"every read fails", 30, thirty_failures,
         "Failed to read token balance before the deposit after 30 attempts: " + cause, 29, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        logs_.clear();
        time_->clear();
        // Every read after the failures returns 5,000,000, so the wait never sees this run's
        // deposit.
        set_balances({5'000'000});
        {
            // Set under the same lock the getAccountInfo handler takes.
            std::lock_guard lock(mutex_);
            failed_reads_ = c.failed_reads;
        }
        const size_t deposits_before = requests(zelora_, "submitCrossChainDeposit").size();
        const auto result = run_e2e();
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().message(), c.error);
        // The warnings sit right after the deposit amount line, before the blank line that ends
        // the pre-deposit read.
        auto got = lines_between("Deposit amount: 1000000 lamports", "");
        ASSERT_FALSE(got.empty());
        got.erase(got.begin());
        EXPECT_EQ(got, c.warnings);
        EXPECT_EQ(time_->count(Kind::Timer, 2s), c.pauses);
        EXPECT_EQ(requests(zelora_, "submitCrossChainDeposit").size() - deposits_before, c.deposits);
        EXPECT_FALSE(logged("  END-TO-END TEST COMPLETE!"));
    }
}

// Set-up and sync failures only warn, and the withdrawal still runs. Deposit and withdrawal
// failures end the test, and a deposit failure stops it before the withdrawal.
TEST_F(E2eTest, steps_that_only_warn_and_steps_that_end_the_test) {
    struct Case {
        std::string name;
        std::function<void()> arrange;
        std::string error;              // empty: the test succeeds
        std::vector<LogLine> warnings;  // the WARN lines of the e2e test itself, in order
        bool withdrawal_ran;
    };
    const std::vector<Case> cases = {
        {"the vault cannot be funded",
         [&] { solana_.script("sendTransaction", {Reply::error(R"({"code":-32002,"message":"no SOL"})")}); },
         "",
         {{warn,
           "  Solana liquidity init warning: Failed to init bank vault wSOL: RPC response error -32002: no "
           "SOL"},
          {warn, "  (Withdrawals may fail if bank vault has no liquidity)"}},
         true},
        {"the merkle-root sync fails",
         [&] {
             // Signatures for epoch 7 with no keys or signatures make the sync fail, with that
             // epoch named.
             zelora_.script(
                 "getBlsMerkleRootSignatures",
                 {Reply::result(envelope(
                     R"({"merkle_root":"x","epoch":7,"bls_pubkeys":[],"bls_signatures":[],"bump":1})"))});
         },
         "",
         {{warn,
           "  Merkle root sync failed (may already be synced): No BLS signatures available for epoch 7"}},
         true},
        {"the deposit is refused by Zelora",
         [&] {
             // A Zelora status other than "Submitted" turns the deposit into a failed result.
             zelora_.script("submitCrossChainDeposit", {Reply::result(envelope(R"("ValidationFailed")"))});
         },
         "Deposit failed: Zelora did not accept the deposit: ValidationFailed",
         {},
         false},
        {"the deposit cannot be funded on Solana",
         [&] {
             // The vault holds enough, so the first Solana transaction is the deposit's.
             solana_.reply(
                 "getTokenAccountBalance",
                 Reply::result(envelope(
                     R"({"amount":"100000000","decimals":9,"uiAmount":0.1,"uiAmountString":"0.1"})")));
             solana_.script("sendTransaction", {Reply::error(R"({"code":-32002,"message":"no SOL"})")});
         },
         "Failed to send Solana transaction: RPC response error -32002: no SOL",
         {},
         false},
        {"the withdrawal's report is refused",
         [&] {
             // The withdrawal runs up to its report, so completions grow by one even though the
             // run fails.
             zelora_.script("submitCrossChainCompleteWithdrawal",
                            {Reply::result(envelope(R"("CantProcess")"))});
         },
         "<withdrawal>",
         {},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        const size_t completions_before = requests(zelora_, "submitCrossChainCompleteWithdrawal").size();
        // The before-balance is 0 and the first poll finds 1,000,000, so no case waits.
        set_balances({0, 1'000'000});
        const auto result = run_e2e();
        std::vector<LogLine> warnings;
        // Keeps only WARN lines with a two-space indent, not four.
        for (const auto& line : lines())
            if (line.level == warn && line.text.starts_with("  ") && !line.text.starts_with("    "))
                warnings.push_back(line);
        // The deposit flow and the sync write WARN lines of their own; keep the e2e test's.
        std::erase_if(warnings, [](const LogLine& l) {
            return !l.text.starts_with("  Solana liquidity") && !l.text.starts_with("  (Withdrawals") &&
                   !l.text.starts_with("  Merkle root sync failed");
        });
        EXPECT_EQ(warnings, c.warnings);
        EXPECT_EQ(requests(zelora_, "submitCrossChainCompleteWithdrawal").size() - completions_before,
                  c.withdrawal_ran ? 1u : 0u);
        if (c.error.empty()) {
            EXPECT_TRUE(result.has_value()) << result.error().message();
        } else if (c.error == "<withdrawal>") {
            ASSERT_FALSE(result.has_value());
            EXPECT_TRUE(result.error().message().starts_with(
                "Zelora did not accept the complete withdrawal: CantProcess"))
                << result.error().message();
        } else {
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(result.error().message(), c.error);
        }
    }
}

// The node refuses the withdrawal request and explains it in twelve program log lines, the bridge
// program's last; the output guard and the report on standard error keep the whole message (1,286
// bytes), so the modes' ERROR line and the run's report print it whole.
TEST_F(E2eTest, a_refused_withdrawal_request_is_printed_whole_with_the_program_logs) {
    // Twelve program log lines as the node returns them, with the bridge program's failure last.
    const std::string ata(zpl_associated_token_account_client::kProgramId);
    const std::string token = p_shared_lib::ids::zelora_token_program().display();
    const std::string bridge = p_bridge::program_id().display();
    const std::vector<std::string> logs = {
        "Program " + ata + " invoke [1]",
        "Program log: CreateIdempotent",
        "Program " + ata + " success",
        "Program " + bridge + " invoke [1]",
        "Program log: Instruction: RequestWithdrawal",
        "Program " + token + " invoke [2]",
        "Program log: Instruction: TransferChecked",
        "Program log: Error: insufficient funds",
        "Program " + token + " consumed 3080 of 383187 compute units",
        "Program " + token + " failed: custom program error: 0x1",
        "Program " + bridge + " consumed 16893 of 395662 compute units",
        "Program " + bridge + " failed: custom program error: 0x1",
    };
    std::string json_logs;
    std::string shown_logs;
    // The same lines are built twice: as JSON array items for the reply, and as the quoted,
    // comma-and-space list the error text prints.
    for (const std::string& line : logs) {
        json_logs += (json_logs.empty() ? "\"" : ",\"") + line + "\"";
        shown_logs += (shown_logs.empty() ? "\"" : ", \"") + line + "\"";
    }
    const Reply refused = Reply::error(
        R"({"code":-32002,"message":"Transaction simulation failed: Error processing Instruction 1: )"
        R"(custom program error: 0x1","data":{"err":{"InstructionError":[1,{"Custom":1}]},)"
        R"("logs":[)" +
        json_logs + R"(],"accounts":null,"unitsConsumed":19377}})");
    // The request is the run's one Zelora transaction that calls the bridge program.
    zelora_.respond("sendTransaction", [refused](const testing::Request& r) {
        // This handler replaces the fixture's, so no withdrawal request is recorded in this test.
        const auto tx = testing::sent_transaction(r, true);
        for (size_t i = 0; tx && i < tx->message.instructions.size(); ++i)
            if (tx->instruction(i).program_id == p_bridge::program_id()) return refused;
        return testing::echo_signature(true)(r);
    });
    auto context = this->context();
    const auto ended = run(context->test_e2e_flow());
    ASSERT_FALSE(ended.has_value());

    // The whole error as request_withdrawal formats it, with nothing cut.
    const std::string message =
        "request_withdrawal failed: Error { request: Some(SendTransaction), kind: RpcError(RpcResponseError "
        "{ code: -32002, message: \"Transaction simulation failed: Error processing Instruction 1: custom "
        "program error: 0x1\", data: SendTransactionPreflightFailure(RpcSimulateTransactionResult { err: "
        "Some(InstructionError(1, Custom(1))), logs: Some([" +
        shown_logs +
        "]), accounts: None, units_consumed: Some(19377), return_data: None, inner_instructions: None, "
        "replacement_blockhash: None }) }) }";
    EXPECT_EQ(ended.error().message(), message);
    EXPECT_EQ(guard_text("End-to-end test failed: " + message), "End-to-end test failed: " + message);
    EXPECT_EQ(error_report(ended.error()), "Error: " + message + "\n");
}

TEST_F(E2eTest, a_timer_that_reports_cancellation_ends_no_wait) {
    // Nothing cancels a flow; like the deposit's, the waits of every flow go on whatever their
    // timer reports.
    time_->on_timer([](Duration) -> velkor_runtime::Task<bool> { co_return false; });
    // Before-balance 0, then 0, then 1,000,000: confirmed at the second poll, after one 2 s pause.
    set_balances({0, 0, 1'000'000});
    // A single null status makes the funding's confirmation query a second time.
    solana_.script("getSignatureStatuses", {Reply::result(envelope("[null]"))});
    const auto& v = testing::three_validators();
    // A first signature reply with no signatures makes the withdrawal's signature wait try once
    // more.
    zelora_.script("getCrossChainWithdrawalSignatures",
                   {testing::withdrawal_signatures_reply(v.pubkeys, {})});
    const auto result = run_e2e();
    ASSERT_TRUE(result.has_value()) << result.error().message();
    EXPECT_TRUE(logged("  Token balance confirmed: 1000000 lamports (attempt 2)"));
    EXPECT_TRUE(logged("  Merkle root synced successfully"));
    EXPECT_TRUE(logged("  Got 3 signatures after 2 attempts"));
    EXPECT_EQ(time_->count(Kind::Timer, 2s), 2u);  // one of the balance wait, one of the signature wait
    // The sync's status poll, and the funding's second status query: its first, right after the
    // send, finds nothing; the deposit and the payout confirm at their first query.
    EXPECT_EQ(time_->count(Kind::Timer, 500ms), 2u);
}

}  // namespace
}  // namespace velkor
