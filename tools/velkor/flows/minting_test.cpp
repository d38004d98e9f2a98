/*
 * Drives SimContext's minting set-up against a scripted Zelora node, and checks what it logs,
 * which transactions it sends, and how often it reads balances and sleeps. MintingTest answers
 * account reads from a set of existing addresses, balance reads from per-address reply queues, and
 * sends from a map of scripted failures. That map is keyed by the label label_of gives each
 * transaction, and every other send succeeds with its own signature. Each test scripts the fake
 * first, then builds the context and runs one entry point. Parametrized suites cover which
 * accounts exist, how the minter authority gets funded, and how chain-configuration outcomes are
 * reported.
 */
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <mutex>
#include <ostream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "contracts/p-zelora/p-shared-lib/ids.hpp"
#include "contracts/p-zelora/programs/p-minter/builder.hpp"
#include "tools/velkor/base/text.hpp"
#include "tools/velkor/flows/context.hpp"
#include "tools/velkor/testing/testing.hpp"
#include "tools/velkor/testing/wire_testing.hpp"

namespace velkor {
namespace {

using namespace std::chrono_literals;
using testing::envelope;
using testing::LogLine;
using testing::preflight_failure;
using testing::Reply;
using testing::SimTest;
using Kind = testing::RecordingTime::Kind;
using Account = zelora_instruction::InstructionAccount;

// Addresses derived independently (tests/generators/bridge_pda.mjs, @solana/kit).
const std::string kChainConfig = "Hso4y8rKEXUUvMbxnyDmjCxA7yk1wbVsZNHSGXcDEUyU";
// The derived addresses the set-up must reach: the shared mint authority, and per token its mint,
// whitelist and unified map. The USDC whitelist address comes from the testing helper's table.
const std::string kMintAuthority = "5JZbdu9nr6qYWG3Apfniqnz9fbqaRZAg6TCozFjDv4wz";
const std::string kSolMint = "EELXAa7Fni2TDhNDjFJVrAxYPjG1bNkaUNWXPs2yhruF";
const std::string kSolUnified = "Ynxvd3ye1bYXKUcjSPRqjt4xpXBUwaEf6i6PWFYefnG";
const std::string kSolWhitelisted = "CMgS3B17Pbrj4SQ3GMQLkkjRMNM32TATWGrGwCy84ZhA";
const std::string kUsdcMint = "5rDEn8TiL7pmw7uD1gnrskHE6FtPKyG1gBk3ucMHXrBx";
const std::string kUsdcUnified = "BiWJ3BN3iuCEp9pcPSqCtJJi7tZLHgHrESKPbw4YAw7V";
const std::string kUsdcWhitelisted = testing::known_address("whitelisted_deposit_mint_usdc");

// Program and sysvar ids that decoded instructions are compared with. label_of also tells
// instructions apart by the minter and bridge program ids.
const std::string kMinterProgram = "MJ2goi336Vk8h4ppo4y5zqZA5d5mYC5u8chmuq15ZQY";
const std::string kBridgeProgram = "brhPfKExpnYDHroomHrk7PNJ4UXJx9SYohCCtd6r8N1";
const std::string kSystemProgram = "11111111111111111111111111111111";
const std::string kTokenProgram = "Tokenis9xgQh7yMRbNBnV6uFq7LANbuZJwebxWBWixf";
const std::string kRentSysvar = "SysvarRent111111111111111111111111111111111";
// The signature every requestAirdrop answers with by default; the "Airdrop confirmed" log line
// echoes it.
const std::string kAirdropSignature =
    "5VERv8NMvzbJMEkV8xnrLkEaWRtSz9CosKDYjCJjBRnbJLgp8uirBgmQpjKhoR4tjF3ZpRzrFmBV6UjKdiSZkQUW";

// A malformed literal throws at value() and fails the test rather than yielding some default key.
Pubkey key(const std::string& text) { return Pubkey::from_str(text).value(); }
//! The 32 bytes at `offset` of `data` as a key.
Pubkey key_at(const std::vector<uint8_t>& data, size_t offset) {
    // There is no bounds check, so offset plus 32 must not exceed the data's size; the chain test
    // asserts its length of 92 before reading at 6 and 38.
    std::array<uint8_t, 32> bytes{};
    std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(offset), 32, bytes.begin());
    return Pubkey(bytes);
}

// A successful JSON-RPC reply whose value is the lamports as a JSON number.
Reply balance(uint64_t lamports) { return Reply::result(envelope(std::to_string(lamports))); }
Reply node_error(const std::string& message = "boom") {
    // The message is pasted into the JSON unescaped, so it must not contain quotes or backslashes.
    return Reply::error(R"({"code":-32000,"message":")" + message + R"("})");
}

// What a Zelora transaction of the set-up is, told by its first instruction.
std::string label_of(const testing::WireTransaction& tx) {
    // Only the first instruction is looked at. Within each program the first data byte selects the
    // instruction, any system-program instruction counts as "transfer", and empty data or other
    // programs fall through to "unknown".
    const auto ix = tx.instruction(0);
    const std::string program = ix.program_id.display();
    if (program == kMinterProgram && !ix.data.empty()) {
        if (ix.data[0] == 1) return "init_mint";
        if (ix.data[0] == 4) return "whitelist_deposit_mint";
        if (ix.data[0] == 5) return "create_unified_mint_map";
    }
    if (program == kBridgeProgram && !ix.data.empty() && ix.data[0] == 7) return "update_chain_config";
    if (program == kSystemProgram) return "transfer";
    return "unknown";
}

class MintingTest : public SimTest {
  protected:
    // Every responder takes mutex_ before touching the maps, because the test's setters write the
    // same maps.
    MintingTest() {
        zelora_.respond("getAccountInfo", [this](const testing::Request& request) {
            const std::string address = testing::request_param(request, 0).get<std::string>();
            std::lock_guard lock(mutex_);
            if (!existing_.contains(address)) return testing::no_account_reply();
            // Every existing address gets the same 82-byte account owned by the minter program;
            // the code under test looks only at presence.
            return testing::account_reply(std::vector<uint8_t>(82, 1), kMinterProgram);
        });
        zelora_.respond("getBalance", [this](const testing::Request& request) {
            const std::string address = testing::request_param(request, 0).get<std::string>();
            std::lock_guard lock(mutex_);
            auto& queue = balances_[address];
            // Unscripted addresses, the payer included, read 5,000,000,000 lamports, above the
            // funding threshold. So no funding happens unless a test scripts a lower balance.
            if (queue.empty()) return balance(5'000'000'000);
            // Replies are popped until one is left, which then repeats. For example, {0, error,
            // 99,999,999} answers 0, then the error, then 99,999,999 for every later read.
            Reply reply = queue.size() > 1 ? queue.front() : queue.back();
            if (queue.size() > 1) queue.pop_front();
            return reply;
        });
        zelora_.respond("sendTransaction", [this](const testing::Request& request) {
            const auto tx = testing::sent_transaction(request, true);
            if (!tx) return Reply::error(R"({"code":-32602,"message":"invalid transaction"})");
            std::string label = label_of(*tx);
            // Transfers are split by their first signer: keypair(3) is the faucet, anything else
            // the payer. These are the labels fail_send takes.
            if (label == "transfer")
                label = tx->signer_keys().front() == testing::keypair(3).pubkey() ? "faucet" : "payer";
            {
                std::lock_guard lock(mutex_);
                const auto failure = failures_.find(label);
                // A scripted failure answers every send with that label, not just the first, so
                // both tokens' steps fail alike.
                if (failure != failures_.end()) return failure->second;
            }
            // Success answers with the transaction's own first signature.
            return Reply::result("\"" + testing::first_signature(request, true)->display() + "\"");
        });
        // The default accepts every airdrop; a funding case may replace this reply.
        zelora_.reply("requestAirdrop", Reply::result("\"" + kAirdropSignature + "\""));
    }

    // Addresses are only ever added. A successful send does not make its account appear, so later
    // reads in the same test still see it as missing.
    void exist(const std::vector<std::string>& addresses) {
        std::lock_guard lock(mutex_);
        existing_.insert(addresses.begin(), addresses.end());
    }
    //! The answers to the balance reads of `address`; the last one stays.
    void balances(const std::string& address, std::vector<Reply> replies) {
        std::lock_guard lock(mutex_);
        // Replaces any earlier script for the address.
        balances_[address].assign(replies.begin(), replies.end());
    }
    //! Sends of this kind ("init_mint", ..., "faucet", "payer") are answered with `reply`.
    void fail_send(const std::string& label, Reply reply) {
        std::lock_guard lock(mutex_);
        // A later failure for the same label replaces the earlier one.
        failures_.insert_or_assign(label, std::move(reply));
    }
    // Setting the faucet keypair path gives the context built afterwards a faucet, so funding goes
    // through the faucet transfer.
    void with_faucet() { config_.zelora_faucet_keypair = faucet_path_; }

    //! The INFO, WARN and ERROR lines, every signature after "tx confirmed: " written as "<sig>".
    std::vector<LogLine> lines() const {
        // The greedy match runs to the end of the line, so everything after the marker becomes
        // "<sig>".
        static const std::regex confirmed("(tx confirmed: ).*");
        std::vector<LogLine> out;
        for (LogLine& line : logs_.lines()) {
            // Debug and trace lines are dropped; only info and above are compared.
            if (line.level < spdlog::level::info) continue;
            line.text = std::regex_replace(line.text, confirmed, "$1<sig>");
            out.push_back(std::move(line));
        }
        return out;
    }
    std::vector<testing::WireTransaction> sent() const {
        std::vector<testing::WireTransaction> out;
        for (const auto& request : requests(zelora_, "sendTransaction")) {
            auto tx = testing::sent_transaction(request, true);
            // Every recorded send must decode. One that does not counts as a failure and is left
            // out of the result.
            EXPECT_TRUE(tx.has_value());
            if (tx) out.push_back(std::move(*tx));
        }
        return out;
    }
    std::vector<std::string> sent_labels() const {
        std::vector<std::string> out;
        for (const auto& tx : sent()) out.push_back(label_of(tx));
        return out;
    }
    size_t balance_reads(const std::string& address) const {
        size_t n = 0;
        for (const auto& request : requests(zelora_, "getBalance"))
            n += testing::request_param(request, 0) == address;
        return n;
    }

    std::mutex mutex_;
    std::set<std::string> existing_;
    std::map<std::string, std::deque<Reply>> balances_;
    std::map<std::string, Reply> failures_;
    // keypair(4) is the minter authority and keypair(2) the Zelora payer, matching the signer
    // checks in the tests below.
    const std::string authority_ = testing::keypair(4).pubkey().display();
    const std::string payer_ = testing::keypair(2).pubkey().display();
};

LogLine info(std::string text) { return {spdlog::level::info, std::move(text)}; }
LogLine warn(std::string text) { return {spdlog::level::warn, std::move(text)}; }

// --- which accounts exist ---

struct ExistenceCase {
    const char* name;
    bool mint, whitelist, unified, chain_config;
};
void PrintTo(const ExistenceCase& c, std::ostream* out) { *out << c.name; }

class MintingExistence : public MintingTest, public ::testing::WithParamInterface<ExistenceCase> {};

// Builds the whole expected log and send list from the flags and compares them exactly. This shows
// that each step is gated only by its own account and that the chain configuration update is
// always sent.
TEST_P(MintingExistence, creates_only_what_is_missing) {
    const ExistenceCase& c = GetParam();
    struct Addresses {
        const char* token;
        std::string mint, whitelisted, unified;
    };
    const std::vector<Addresses> tokens = {{"SOL", kSolMint, kSolWhitelisted, kSolUnified},
                                           {"USDC", kUsdcMint, kUsdcWhitelisted, kUsdcUnified}};
    for (const auto& t : tokens) {
        if (c.mint) exist({t.mint});
        if (c.whitelist) exist({t.whitelisted});
        if (c.unified) exist({t.unified});
    }
    if (c.chain_config) exist({kChainConfig});
    auto context = this->context();

    // Success is expected in every case, since the set-up never returns an error.
    ASSERT_TRUE(context->init_minting_infrastructure().has_value());

    std::vector<LogLine> expected = {info("Initializing minting infrastructure on Zelora...")};
    std::vector<std::string> labels;
    for (const auto& t : tokens) {
        const std::string token = t.token;
        expected.push_back(info("  Initializing " + token + " mint..."));
        expected.push_back(info("      Mint PDA: " + t.mint));
        if (c.mint) {
            expected.push_back(info("      Step 1: Mint already exists, skipping"));
        } else {
            expected.push_back(info("      Step 1: Creating mint..."));
            expected.push_back(info("        init_mint tx confirmed: <sig>"));
            labels.push_back("init_mint");
        }
        if (c.whitelist) {
            expected.push_back(info("      Step 2: Whitelist already exists, skipping"));
        } else {
            expected.push_back(
                info("      Step 2: Creating whitelist deposit mint (using minter authority)..."));
            expected.push_back(info("        whitelist_deposit_mint tx confirmed: <sig>"));
            labels.push_back("whitelist_deposit_mint");
        }
        if (c.unified) {
            expected.push_back(info("      Step 3: Unified mint map already exists, skipping"));
        } else {
            expected.push_back(info("      Step 3: Creating unified mint map (using minter authority)..."));
            expected.push_back(info("        create_unified_mint_map tx confirmed: <sig>"));
            labels.push_back("create_unified_mint_map");
        }
        expected.push_back(info("      All steps completed for " + token));
        // The per-token success line follows init_token_mint's own closing line.
        expected.push_back(info("    " + token + " mint initialized successfully"));
    }
    expected.push_back(info("  Initializing chain config for Solana..."));
    expected.push_back(info("      Chain config PDA: " + kChainConfig));
    // An existing chain configuration only adds a log line; the update label is appended
    // unconditionally below.
    if (c.chain_config)
        expected.push_back(info("      Chain config exists, will update operator to implementation program"));
    expected.push_back(info("        update_chain_config tx confirmed: <sig>"));
    expected.push_back(info("    Solana chain config initialized successfully"));
    expected.push_back(info("Minting infrastructure initialization complete!"));
    labels.push_back("update_chain_config");

    EXPECT_EQ(lines(), expected);
    EXPECT_EQ(sent_labels(), labels);
    // The minter authority's balance is read once before each whitelisting, and never otherwise.
    EXPECT_EQ(balance_reads(authority_), c.whitelist ? 0u : 2u);
    // The default authority balance needs no funding, so the payer is never read.
    EXPECT_EQ(balance_reads(payer_), 0u);
    // No airdrop polling happened, so there are no 500 ms sleeps.
    EXPECT_TRUE(time_->count(Kind::Blocking, 500ms) == 0);
}

// whitelist_only proves independence: the mint and map are created while the existing whitelist is
// skipped. mint_and_whitelist also has the chain configuration present.
INSTANTIATE_TEST_SUITE_P(Minting, MintingExistence,
                         ::testing::Values(ExistenceCase{"all_exist", true, true, true, true},
                                           ExistenceCase{"none_exist", false, false, false, false},
                                           ExistenceCase{"mint_only", true, false, false, false},
                                           ExistenceCase{"whitelist_only", false, true, false, false},
                                           ExistenceCase{"mint_and_whitelist", true, true, false, true}),
                         [](const ::testing::TestParamInfo<ExistenceCase>& param) {
                             return std::string(param.param.name);
                         });

// --- what reaches the node on a fresh cluster ---

TEST_F(MintingTest, fresh_cluster_transactions_carry_the_programs_layouts) {
    // A fresh cluster sends seven transactions: three per token plus the chain configuration.
    // There is no funding transfer because the authority reads the default balance.
    auto context = this->context();
    ASSERT_TRUE(context->init_minting_infrastructure().has_value());
    const auto txs = sent();
    ASSERT_EQ(txs.size(), 7u);
    const Pubkey payer = testing::keypair(2).pubkey();
    const Pubkey authority = testing::keypair(4).pubkey();
    for (const auto& tx : txs) {
        // Every transaction must carry valid signatures and exactly one instruction.
        EXPECT_TRUE(tx.signatures_verify());
        ASSERT_EQ(tx.message.instructions.size(), 1u);
    }

    // init_mint (SOL): paid and signed by the Zelora payer.
    const auto init = txs[0].instruction(0);
    EXPECT_EQ(txs[0].signer_keys(), std::vector<Pubkey>{payer});
    EXPECT_EQ(init.program_id, key(kMinterProgram));
    EXPECT_EQ(init.accounts, (std::vector<Account>{{payer, true, true},
                                                   {key(kMintAuthority), false, true},
                                                   {key(kSolMint), false, true},
                                                   {key(kRentSysvar), false, false},
                                                   {key(kSystemProgram), false, false},
                                                   {key(kTokenProgram), false, false}}));
    // The length is asserted before slicing, so the slices below stay in range.
    ASSERT_EQ(init.data.size(), 103u);
    EXPECT_EQ(init.data[0], 1);
    EXPECT_EQ(std::vector<uint8_t>(init.data.begin() + 1, init.data.begin() + 9),
              (std::vector<uint8_t>{0x84, 0x03, 0, 0, 43, 0, 0, 0}));
    // decimals, then "SOL", "SOL" and the empty text.
    EXPECT_EQ(std::vector<uint8_t>(init.data.begin() + 84, init.data.end()),
              (std::vector<uint8_t>{9, 3, 0, 0, 0, 'S', 'O', 'L', 3, 0, 0, 0, 'S', 'O', 'L', 0, 0, 0, 0}));

    // whitelist_deposit_mint (SOL): the minter authority alone.
    const auto whitelist = txs[1].instruction(0);
    EXPECT_EQ(txs[1].signer_keys(), std::vector<Pubkey>{authority});
    EXPECT_EQ(whitelist.program_id, key(kMinterProgram));
    EXPECT_EQ(whitelist.accounts, (std::vector<Account>{{authority, true, true},
                                                        {key(kSolWhitelisted), false, true},
                                                        {key(kMintAuthority), false, true},
                                                        {key(kSolMint), false, true},
                                                        {key(kSystemProgram), false, false}}));
    // The bounds are compared only at their low bytes; the rest of each field is covered only by
    // the total length.
    ASSERT_EQ(whitelist.data.size(), 148u);
    EXPECT_EQ(whitelist.data[0], 4);
    EXPECT_EQ(std::vector<uint8_t>(whitelist.data.begin() + 84, whitelist.data.begin() + 87),
              (std::vector<uint8_t>{0xE8, 0x03, 0}));  // 1000
    EXPECT_EQ(std::vector<uint8_t>(whitelist.data.begin() + 116, whitelist.data.begin() + 122),
              (std::vector<uint8_t>{0x00, 0x10, 0xA5, 0xD4, 0xE8, 0}));  // 1000000000000

    // create_unified_mint_map (SOL): the minter authority alone.
    const auto unified = txs[2].instruction(0);
    EXPECT_EQ(txs[2].signer_keys(), std::vector<Pubkey>{authority});
    // For the unified map only the accounts, the length and the first byte are checked.
    EXPECT_EQ(unified.accounts, (std::vector<Account>{{authority, true, true},
                                                      {key(kSolMint), false, true},
                                                      {key(kSolUnified), false, true},
                                                      {key(kMintAuthority), false, false},
                                                      {key(kTokenProgram), false, false},
                                                      {key(kSystemProgram), false, false}}));
    ASSERT_EQ(unified.data.size(), 168u);
    EXPECT_EQ(unified.data[0], 5);

    // USDC: its own mint and record lengths.
    EXPECT_EQ(txs[3].instruction(0).accounts[2].pubkey, key(kUsdcMint));
    EXPECT_EQ(txs[3].instruction(0).data.size(), 106u);
    EXPECT_EQ(txs[4].instruction(0).accounts[1].pubkey, key(kUsdcWhitelisted));
    EXPECT_EQ(txs[4].instruction(0).data.size(), 149u);
    EXPECT_EQ(txs[5].instruction(0).accounts[2].pubkey, key(kUsdcUnified));
    EXPECT_EQ(txs[5].instruction(0).data.size(), 170u);

    // update_chain_config: the bridge program, the minter authority, the bank and implementation
    // programs and the figures 10, 10, 10, 3600, 1, 32.
    const auto chain = txs[6].instruction(0);
    EXPECT_EQ(txs[6].signer_keys(), std::vector<Pubkey>{authority});
    EXPECT_EQ(chain.program_id, key(kBridgeProgram));
    EXPECT_EQ(chain.accounts, (std::vector<Account>{{authority, true, true},
                                                    {key(kChainConfig), false, true},
                                                    {key(kSystemProgram), false, false}}));
    // The length is asserted first so the key_at reads at 6 and 38 stay in bounds.
    ASSERT_EQ(chain.data.size(), 92u);
    EXPECT_EQ(std::vector<uint8_t>(chain.data.begin(), chain.data.begin() + 6),
              (std::vector<uint8_t>{7, 0x84, 0x03, 0, 0, 1}));
    // The bank program comes from the test configuration rather than from a literal.
    EXPECT_EQ(key_at(chain.data, 6), key(config_.solana_bank_program_id));
    EXPECT_EQ(key_at(chain.data, 38), key("D3EqEzz9tJXqo7QV3b22LAUh4pk5tdsy8PcNQpKjr6sL"));
    EXPECT_EQ(
        std::vector<uint8_t>(chain.data.begin() + 70, chain.data.end()),
        (std::vector<uint8_t>{10, 0, 10, 0, 10, 0, 0x10, 0x0E, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 32, 0, 0, 0}));
}

// --- funding the minter authority ---

struct FundingCase {
    const char* name;
    bool faucet;
    std::vector<Reply> authority_balances;  // the first read, then the polls; the last one stays
    std::optional<Reply> payer_balance;     // none: the default 5 SOL
    std::map<std::string, Reply> send_failures;
    std::optional<Reply> airdrop;  // none: a signature
    bool faucet_blockhash_fails = false;
    std::string error;  // the start of the error text, empty for success
    std::vector<LogLine> lines;
    std::vector<std::string> transfers;  // "faucet" / "payer"
    // The number of requestAirdrop requests expected.
    size_t airdrops;
    // The number of 500 ms blocking sleeps expected; the authority's balance is then read 1 plus
    // this many times.
    size_t polls;
};
void PrintTo(const FundingCase& c, std::ostream* out) { *out << c.name; }

// The cases pin the rules as the code acts on them. An authority balance of 100,000,000 needs no
// funding, while 99,999,999 or a failed read does. A faucet, when configured, is the only source.
// Without one, a payer above 600,000,000 pays, and a payer at exactly 600,000,000 or an unreadable
// payer leads to an airdrop. Airdrop outcomes never fail the call.
std::vector<FundingCase> funding_cases() {
    const LogLine funding0 = info("      Funding minter authority account (balance: 0 lamports)...");
    const LogLine attempting = info("      Attempting airdrop to minter authority...");
    // airdrop_never_lands mixes a failed poll into the queue; the last reply, 99,999,999, then
    // repeats until all 30 polls are spent.
    return {
        {"at_the_threshold",
         false,
         {balance(100'000'000)},
         std::nullopt,
         {},
         std::nullopt,
         false,
         "",
         {},
         {},
         0,
         0},
        {"above_the_threshold",
         true,
         {balance(100'000'001)},
         std::nullopt,
         {},
         std::nullopt,
         false,
         "",
         {},
         {},
         0,
         0},
        {"faucet_below_the_threshold",
         true,
         {balance(99'999'999)},
         std::nullopt,
         {},
         std::nullopt,
         false,
         "",
         {info("      Funding minter authority account (balance: 99999999 lamports)..."),
          info("      Funded minter authority from faucet")},
         {"faucet"},
         0,
         0},
        {"failed_read_counts_as_empty",
         true,
         {node_error()},
         std::nullopt,
         {},
         std::nullopt,
         false,
         "",
         {funding0, info("      Funded minter authority from faucet")},
         {"faucet"},
         0,
         0},
        {"faucet_transfer_fails",
         true,
         {balance(0)},
         std::nullopt,
         {{"faucet", node_error("faucet is dry")}},
         std::nullopt,
         false,
         "Failed to fund minter authority from faucet: Error { request: Some(SendTransaction)",
         {funding0},
         {"faucet"},
         0,
         0},
        {"faucet_blockhash_fails",
         true,
         {balance(0)},
         std::nullopt,
         {},
         std::nullopt,
         true,
         "Failed to get blockhash: Error { request: Some(GetLatestBlockhash)",
         {funding0},
         {},
         0,
         0},
        {"payer_above_600000000",
         false,
         {balance(0)},
         balance(600'000'001),
         {},
         std::nullopt,
         false,
         "",
         {funding0, info("        fund_minter_authority tx confirmed: <sig>"),
          info("      Funded minter authority from payer")},
         {"payer"},
         0,
         0},
        {"payer_transfer_fails",
         false,
         {balance(0)},
         balance(600'000'001),
         {{"payer", node_error("no")}},
         std::nullopt,
         false,
         "fund_minter_authority failed: Error { request: Some(SendTransaction)",
         {funding0},
         {"payer"},
         0,
         0},
        {"payer_at_600000000_airdrop_lands_at_poll_2",
         false,
         {balance(0), balance(99'999'999), balance(100'000'000)},
         balance(600'000'000),
         {},
         std::nullopt,
         false,
         "",
         {funding0, attempting, info("      Airdrop confirmed: " + kAirdropSignature)},
         {},
         1,
         2},
        {"payer_read_fails_airdrop_lands_at_poll_1",
         false,
         {balance(0), balance(100'000'000)},
         node_error(),
         {},
         std::nullopt,
         false,
         "",
         {funding0, attempting, info("      Airdrop confirmed: " + kAirdropSignature)},
         {},
         1,
         1},
        {"airdrop_refused",
         false,
         {balance(0)},
         balance(0),
         {},
         Reply::error(R"({"code":429,"message":"rate limited"})"),
         false,
         "",
         {funding0, attempting,
          warn("      Airdrop failed (may not be available): Error { request: None, kind: "
               "RpcError(ForUser(\"airdrop request failed. This can happen when the rate limit is "
               "reached.\")) }")},
         {},
         1,
         0},
        {"airdrop_never_lands",
         false,
         {balance(0), node_error(), balance(99'999'999)},
         balance(0),
         {},
         std::nullopt,
         false,
         "",
         {funding0, attempting, warn("      Airdrop may not have been processed in time")},
         {},
         1,
         30},
    };
}

class MintingFunding : public MintingTest, public ::testing::WithParamInterface<FundingCase> {};

// Calls ensure_minter_authority_funded alone and checks that it sends at most one transfer. It
// also checks the result, the log lines, the airdrop requests, the sleeps and the balance reads.
TEST_P(MintingFunding, funds_from_one_source_at_most) {
    const FundingCase& c = GetParam();
    // The faucet is configured before context() so the context sees it.
    if (c.faucet) with_faucet();
    balances(authority_, c.authority_balances);
    if (c.payer_balance) balances(payer_, {*c.payer_balance});
    for (const auto& [label, reply] : c.send_failures) fail_send(label, reply);
    if (c.airdrop) zelora_.reply("requestAirdrop", *c.airdrop);
    if (c.faucet_blockhash_fails) zelora_.script("getLatestBlockhash", {node_error()});
    auto context = this->context();

    const auto result = context->ensure_minter_authority_funded();

    if (c.error.empty()) {
        // Only a prefix of the error is compared, since the node's debug text follows it.
        EXPECT_TRUE(result.has_value()) << result.error().debug();
    } else {
        ASSERT_FALSE(result.has_value());
        EXPECT_TRUE(result.error().message().starts_with(c.error)) << result.error().message();
    }
    EXPECT_EQ(lines(), c.lines);

    const auto txs = sent();
    std::vector<std::string> transfers;
    for (const auto& tx : txs) {
        // In these cases every send must be a transfer; any other instruction stops the test.
        ASSERT_EQ(label_of(tx), "transfer");
        const auto ix = tx.instruction(0);
        // A transfer signed by keypair(3) alone is the faucet's; any other is taken as the
        // payer's.
        const bool from_faucet = tx.signer_keys() == std::vector<Pubkey>{testing::keypair(3).pubkey()};
        transfers.push_back(from_faucet ? "faucet" : "payer");
        // 500,000,000 lamports to the minter authority, paid and signed by the source alone.
        EXPECT_EQ(ix.accounts, (std::vector<Account>{{tx.signer_keys().front(), true, true},
                                                     {testing::keypair(4).pubkey(), false, true}}));
        EXPECT_EQ(ix.data, (std::vector<uint8_t>{2, 0, 0, 0, 0x00, 0x65, 0xCD, 0x1D, 0, 0, 0, 0}));
        EXPECT_TRUE(tx.signatures_verify());
    }
    EXPECT_EQ(transfers, c.transfers);
    if (c.transfers == std::vector<std::string>{"faucet"}) {
        // The faucet's blockhash at "processed", sent with preflight at the client's "confirmed".
        EXPECT_EQ(testing::request_param(requests(zelora_, "getLatestBlockhash").front(), 0)["commitment"],
                  "processed");
        EXPECT_EQ(
            testing::request_param(requests(zelora_, "sendTransaction").front(), 1)["preflightCommitment"],
            "confirmed");
    }
    // The payer's balance is read only when there is no faucet and funding is needed.
    EXPECT_EQ(balance_reads(payer_), !c.faucet && !c.lines.empty() ? 1u : 0u);
    const auto airdrops = requests(zelora_, "requestAirdrop");
    // The count is asserted first, so indexing the first request is safe.
    ASSERT_EQ(airdrops.size(), c.airdrops);
    if (!airdrops.empty()) {
        EXPECT_EQ(testing::request_param(airdrops[0], 0), authority_);
        EXPECT_EQ(testing::request_param(airdrops[0], 1), 500'000'000);
    }
    EXPECT_EQ(time_->count(Kind::Blocking, 500ms), c.polls);
    // One initial read, plus one per poll.
    EXPECT_EQ(balance_reads(authority_), 1 + c.polls);
}

INSTANTIATE_TEST_SUITE_P(Minting, MintingFunding, ::testing::ValuesIn(funding_cases()),
                         [](const ::testing::TestParamInfo<FundingCase>& param) {
                             return std::string(param.param.name);
                         });

// --- outcomes of a token and of the chain configuration ---

TEST_F(MintingTest, faucet_failure_fails_each_token_and_the_run_goes_on) {
    // The authority reads 0 on every read, so each token's whitelisting tries the faucet. Each
    // faucet send fails, which stops that token after its mint.
    with_faucet();
    balances(authority_, {balance(0)});
    fail_send("faucet", node_error("faucet is dry"));
    auto context = this->context();
    ASSERT_TRUE(context->init_minting_infrastructure().has_value());

    std::vector<std::string> warnings;
    for (const LogLine& line : lines())
        if (line.level == spdlog::level::warn) warnings.push_back(line.text);
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_TRUE(
        warnings[0].starts_with("    Failed to init SOL mint: Failed to fund minter authority from faucet: "
                                "Error { request: Some(SendTransaction)"))
        << warnings[0];
    // The node's own message survives into the warning.
    EXPECT_NE(warnings[0].find("faucet is dry"), std::string::npos);
    EXPECT_TRUE(warnings[1].starts_with(
        "    Failed to init USDC mint: Failed to fund minter authority from faucet: "));
    // Each token got as far as its whitelisting; the chain configuration was sent all the same.
    EXPECT_EQ(sent_labels(), (std::vector<std::string>{"init_mint", "transfer", "init_mint", "transfer",
                                                       "update_chain_config"}));
    EXPECT_EQ(lines().back(), info("Minting infrastructure initialization complete!"));
}

TEST_F(MintingTest, token_failure_that_names_an_existing_account_is_a_skip) {
    // The failing send is the funding transfer, not a minter step. Its text names an account
    // already in use, so each token is logged as already existing and no warning is printed.
    // Classification reads the error text, not which step failed.
    with_faucet();
    balances(authority_, {balance(0)});
    fail_send("faucet", preflight_failure(
                            "Transaction simulation failed", R"({"InstructionError":[0,{"Custom":0}]})",
                            R"(["Allocate: account Address { address: X, base: None } already in use"])"));
    auto context = this->context();
    ASSERT_TRUE(context->init_minting_infrastructure().has_value());
    EXPECT_TRUE(logs_.has(spdlog::level::info, "    SOL mint already exists, skipping"));
    EXPECT_TRUE(logs_.has(spdlog::level::info, "    USDC mint already exists, skipping"));
}

TEST_F(MintingTest, every_step_failing_still_completes) {
    // Only init_mint and update_chain_config fail. The init_mint failure ends each token before
    // its whitelisting, so exactly three warnings appear.
    for (const char* label : {"init_mint", "update_chain_config"}) fail_send(label, node_error("down"));
    auto context = this->context();
    ASSERT_TRUE(context->init_minting_infrastructure().has_value());
    std::vector<LogLine> warnings;
    for (const LogLine& line : lines())
        if (line.level == spdlog::level::warn) warnings.push_back(line);
    ASSERT_EQ(warnings.size(), 3u);
    EXPECT_TRUE(warnings[0].text.starts_with("    Failed to init SOL mint: init_mint failed: Error {"));
    EXPECT_TRUE(warnings[1].text.starts_with("    Failed to init USDC mint: init_mint failed: Error {"));
    EXPECT_TRUE(
        warnings[2].text.starts_with("    Failed to init chain config: update_chain_config failed: Error {"));
    EXPECT_EQ(lines().back(), info("Minting infrastructure initialization complete!"));
}

// A node tells why it refused an instruction in the program's log lines, which come last in the
// error; the warning keeps them (the answer of the local stand-in node, 808 bytes of message).
TEST_F(MintingTest, a_refused_whitelisting_is_printed_whole_with_the_program_logs) {
    // The mint step succeeds and each token's whitelisting is refused, giving two warnings. The
    // first must equal the whole rendered error, logs included, and guard_text must leave it
    // unchanged.
    const std::string reason = "Program log: " + authority_ + " is not the minter authority";
    fail_send(
        "whitelist_deposit_mint",
        Reply::error(R"({"code":-32002,"message":"Transaction simulation failed: Error processing )"
                     R"(Instruction 0: Incorrect authority provided","data":{"err":{"InstructionError":)"
                     R"([0,"IncorrectAuthority"]},"logs":["Program )" +
                     kMinterProgram + R"( invoke [1]","Program log: Instruction: WhitelistDepositMint",")" +
                     reason + R"(","Program )" + kMinterProgram +
                     R"( failed: Incorrect authority provided"],"accounts":null,"unitsConsumed":4000,)"
                     R"("returnData":null,"innerInstructions":null,"replacementBlockhash":null}})"));
    auto context = this->context();
    ASSERT_TRUE(context->init_minting_infrastructure().has_value());

    const std::string message =
        "    Failed to init SOL mint: whitelist_deposit_mint failed: Error { request: Some(SendTransaction), "
        "kind: RpcError(RpcResponseError { code: -32002, message: \"Transaction simulation failed: Error "
        "processing Instruction 0: Incorrect authority provided\", data: "
        "SendTransactionPreflightFailure(RpcSimulateTransactionResult { err: Some(InstructionError(0, "
        "IncorrectAuthority)), logs: Some([\"Program " +
        kMinterProgram + " invoke [1]\", \"Program log: Instruction: WhitelistDepositMint\", \"" + reason +
        "\", \"Program " + kMinterProgram +
        " failed: Incorrect authority provided\"]), accounts: None, units_consumed: Some(4000), return_data: "
        "None, inner_instructions: None, replacement_blockhash: None }) }) }";
    std::vector<LogLine> warnings;
    for (const LogLine& line : lines())
        if (line.level == spdlog::level::warn) warnings.push_back(line);
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0].text, message);
    EXPECT_EQ(guard_text(warnings[0].text), message);
}

// The set-up run twice over one blockhash sends the identical chain-configuration update twice;
// the node answers the second as already processed, which is the first one's landing.
TEST_F(MintingTest, a_repeated_chain_config_update_already_processed_is_done) {
    // All token accounts exist, so the chain configuration update is the only send in each run.
    exist({kSolMint, kSolWhitelisted, kSolUnified, kUsdcMint, kUsdcWhitelisted, kUsdcUnified});
    struct Seen {
        std::mutex mutex;
        std::set<std::string> signatures;
    };
    // The seen set lives in a shared_ptr captured by value, so the responder keeps it alive for as
    // long as the fake holds the responder.
    auto seen = std::make_shared<Seen>();
    // Replaces the fixture's sendTransaction responder for this test.
    zelora_.respond("sendTransaction", [seen](const testing::Request& request) {
        const std::string signature = testing::first_signature(request, true)->display();
        std::lock_guard lock(seen->mutex);
        if (!seen->signatures.insert(signature).second) return testing::already_processed();
        return Reply::result("\"" + signature + "\"");
    });
    auto context = this->context();
    ASSERT_TRUE(context->init_minting_infrastructure().has_value());
    ASSERT_TRUE(context->init_minting_infrastructure().has_value());

    const auto sends = requests(zelora_, "sendTransaction");
    ASSERT_EQ(sends.size(), 2u);
    // The first parameter is the encoded transaction, so both sends carried the same bytes.
    EXPECT_EQ(testing::request_param(sends[0], 0), testing::request_param(sends[1], 0));
    std::vector<LogLine> config_lines;
    for (const LogLine& line : lines())
        if (line.text.starts_with("        update_chain_config") || line.text.contains("chain config"))
            config_lines.push_back(line);
    const std::vector<LogLine> once = {info("  Initializing chain config for Solana..."),
                                       info("        update_chain_config tx confirmed: <sig>"),
                                       info("    Solana chain config initialized successfully")};
    std::vector<LogLine> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(config_lines, twice);
    // The repeat must not surface as a failure anywhere.
    for (const LogLine& line : lines()) EXPECT_NE(line.level, spdlog::level::warn) << line.text;
}

struct ChainConfigCase {
    const char* name;
    std::optional<Reply> failure;
    std::vector<LogLine> lines;  // after "tx confirmed" or the send
};
void PrintTo(const ChainConfigCase& c, std::ostream* out) { *out << c.name; }

std::vector<ChainConfigCase> chain_config_cases() {
    const std::vector<LogLine> mismatch = {
        warn("    Failed to init chain config: OPERATOR_UPDATER authority mismatch"),
        warn("    p-bridge may not have been built with test-sbf feature"),
        warn("    Rebuild the bridge program with its \"test-sbf\" feature enabled and deploy it again")};
    // Builds a preflight failure whose message ends in the given custom program error code.
    const auto custom = [](const std::string& code) {
        return preflight_failure(
            "Transaction simulation failed: Error processing Instruction 0: custom program error: " + code,
            R"({"InstructionError":[0,{"Custom":4}]})");
    };
    // in_use ends in success through the send helper. incorrect_authority and custom error 0x4
    // both get the mismatch advice. other is checked by prefix in the test body, since its text
    // carries the node's debug form.
    return {
        {"updated",
         std::nullopt,
         {info("        update_chain_config tx confirmed: <sig>"),
          info("    Solana chain config initialized successfully")}},
        // The send helper already counts an existing account as success.
        {"in_use",
         preflight_failure("Transaction simulation failed", R"({"InstructionError":[0,{"Custom":0}]})",
                           R"(["Allocate: account Address { address: X, base: None } already in use"])"),
         {info("        update_chain_config account already exists (this is OK)"),
          info("    Solana chain config initialized successfully")}},
        {"incorrect_authority",
         preflight_failure("Transaction simulation failed", R"({"InstructionError":[0,{"Custom":4}]})",
                           R"(["Program log: Error: IncorrectAuthority"])"),
         mismatch},
        {"custom_error_0x4", custom("0x4"), mismatch},
        {"other", node_error("down"), {}},
    };
}

class MintingChainConfig : public MintingTest, public ::testing::WithParamInterface<ChainConfigCase> {};

TEST_P(MintingChainConfig, outcome_lines) {
    const ChainConfigCase& c = GetParam();
    // All token accounts exist and the chain configuration does not, so no "exists" line appears
    // and the update is the only send.
    exist({kSolMint, kSolWhitelisted, kSolUnified, kUsdcMint, kUsdcWhitelisted, kUsdcUnified});
    if (c.failure) fail_send("update_chain_config", *c.failure);
    auto context = this->context();
    ASSERT_TRUE(context->init_minting_infrastructure().has_value());

    auto all = lines();
    const auto at = std::find(all.begin(), all.end(), info("      Chain config PDA: " + kChainConfig));
    ASSERT_NE(at, all.end());
    // The slice drops the final completion line, which is checked separately.
    std::vector<LogLine> after(at + 1, all.end() - 1);
    EXPECT_EQ(all.back(), info("Minting infrastructure initialization complete!"));
    // Only the start of this warning is fixed; the rest is the node's debug text.
    if (std::string(c.name) == "other") {
        ASSERT_EQ(after.size(), 1u);
        EXPECT_EQ(after[0].level, spdlog::level::warn);
        EXPECT_TRUE(
            after[0].text.starts_with("    Failed to init chain config: update_chain_config failed: Error { "
                                      "request: Some(SendTransaction)"))
            << after[0].text;
    } else {
        EXPECT_EQ(after, c.lines);
    }
    // Exactly one transaction, the update, is sent whatever its outcome.
    EXPECT_EQ(sent_labels(), std::vector<std::string>{"update_chain_config"});
}

INSTANTIATE_TEST_SUITE_P(Minting, MintingChainConfig, ::testing::ValuesIn(chain_config_cases()),
                         [](const ::testing::TestParamInfo<ChainConfigCase>& param) {
                             return std::string(param.param.name);
                         });

}  // namespace
}  // namespace velkor
