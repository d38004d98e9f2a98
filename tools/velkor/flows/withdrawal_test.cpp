/*
 * Drives the withdrawal flow against the fake Zelora and Solana nodes of SimTest. The fixture
 * serves getAccountInfo from two byte buffers guarded by a mutex: the user's token account, and a
 * withdrawal-request account for every other address. It also scripts the validators' signatures,
 * the merkle proof and the completion reply. Tests change those replies, run a fresh context, then
 * decode what each node received and compare exact byte layouts, log lines and the pauses recorded
 * by the fake clock. The hex helpers rebuild the expected little-endian encodings from readable
 * values.
 */
#include <gtest/gtest.h>
#include <sodium.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "contracts/p-zelora/associated-token-account/address.hpp"
#include "contracts/p-zelora/p-shared-lib/ids.hpp"
#include "contracts/p-zelora/programs/p-bridge/builder.hpp"
#include "contracts/p-zelora/programs/p-minter/builder.hpp"
#include "solana-client/instructions/instructions.hpp"
#include "tests/support/hex.hpp"
#include "tools/velkor/bank/bank.hpp"
#include "tools/velkor/flows/context.hpp"
#include "tools/velkor/testing/bridge_testing.hpp"
#include "tools/velkor/testing/testing.hpp"
#include "tools/velkor/testing/wire_testing.hpp"

namespace velkor {
namespace {

using namespace std::chrono_literals;
using spdlog::level::info;
using testing::b58;
using testing::counting_bytes;
using testing::envelope;
using testing::Reply;
using testing::withdrawal_signatures_reply;
using Kind = testing::RecordingTime::Kind;
using zelora_instruction::InstructionAccount;

// Must equal the banner line the flow logs, since the log comparison is exact.
const std::string kRule = "==============================================";
// The mint text the flow requests; the expected log "Mint: " + kWsol shows the flow uses this same
// text.
const std::string kWsol = "So11111111111111111111111111111111111111112";
// The fixture's clock starts 20000 days after the UNIX epoch.
const std::string kNonceText = "withdrawal_1728000000";

// Lower hex of the text's raw bytes, with no length prefix.
std::string hex_of(std::string_view text) {
    return velkor_test::to_hex(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}
// Little-endian; for example, 900 gives "84030000".
std::string u32_hex(uint32_t v) {
    std::array<uint8_t, 4> b{};
    for (size_t i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
    return velkor_test::to_hex(b);
}
// Little-endian; for example, 7 gives "0700000000000000".
std::string u64_hex(uint64_t v) {
    std::array<uint8_t, 8> b{};
    for (size_t i = 0; i < 8; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
    return velkor_test::to_hex(b);
}
//! 32 bytes little-endian of a u64 amount.
std::string u256_hex(uint64_t v) { return u64_hex(v) + std::string(48, '0'); }

// ---- the flow against the fake nodes ----

// The Zelora payer holds 5,000,000 wrapped-SOL tokens (the deposit amount is 1,000,000); the
// validators sign at the first query; the proof has two hashes at leaf 4; the withdrawal-request
// account carries sequence 0x1122334455667788, the wrapped-SOL mint, the Solana payer as
// destination and 990,000 after fee.
class WithdrawalTest : public testing::SimTest {
  protected:
    WithdrawalTest() {
        token_data_ = token_account(5'000'000);
        request_data_ = request_account(kWsol, solana_payer().display(), 990'000);
        // Any address other than the user's token account gets the request data, so one buffer
        // stands for the withdrawal request whatever its address.
        zelora_.respond("getAccountInfo", [this](const testing::Request& r) {
            const auto body = nlohmann::json::parse(r.body);
            const std::string address = body["params"][0];
            // The responder reads the buffers that set_token and set_request replace between runs;
            // both sides take this mutex.
            std::lock_guard lock(accounts_mutex_);
            const auto& data = address == user_token_account().display() ? token_data_ : request_data_;
            // An empty buffer is answered with a null account, which the flow reads as the account
            // not existing.
            if (!data) return Reply::result(envelope("null"));
            return testing::account_reply(*data);
        });
        set_signatures(validators_.pubkeys, validators_.signatures);
        set_proof("4", {b58(hash_a_), b58(hash_b_)});
        zelora_.reply("submitCrossChainCompleteWithdrawal", Reply::result(envelope(R"("Submitted")")));
    }

    // The amount goes at byte offset 64 only when 72 bytes hold it; a shorter buffer stays all
    // zeros.
    static std::vector<uint8_t> token_account(uint64_t amount, size_t size = 165) {
        std::vector<uint8_t> data(size, 0);
        if (size >= 72) testing::put_u64(data, 64, amount);
        return data;
    }
    // The sequence is always 0x1122334455667788; the defaults of 672 bytes and kind 2 are what the
    // flow's parser accepts.
    static std::vector<uint8_t> request_account(std::string_view mint, std::string_view destination,
                                                uint64_t amount_after_fee, size_t size = 672,
                                                uint8_t kind = 2) {
        return testing::withdrawal_request_data(mint, destination, amount_after_fee, 0x1122334455667788, size,
                                                kind);
    }
    void set_token(std::optional<std::vector<uint8_t>> data) {
        std::lock_guard lock(accounts_mutex_);
        token_data_ = std::move(data);
    }
    void set_request(std::optional<std::vector<uint8_t>> data) {
        std::lock_guard lock(accounts_mutex_);
        request_data_ = std::move(data);
    }
    void set_signatures(const std::vector<std::string>& keys, const std::vector<std::string>& sigs) {
        zelora_.reply("getCrossChainWithdrawalSignatures", withdrawal_signatures_reply(keys, sigs));
    }
    void set_proof(const std::string& leaf_index, const std::vector<std::string>& hashes) {
        zelora_.reply("getBlsMerkleProof", testing::proof_reply(leaf_index, hashes));
    }

    static Pubkey solana_payer() { return testing::keypair(1).pubkey(); }
    static Pubkey zelora_payer() { return testing::keypair(2).pubkey(); }
    Pubkey bank() const { return Pubkey::from_str(config_.solana_bank_program_id).value(); }
    // SHA-256 of the mint text; the PDAs below only match the flow's if its origin hash is the
    // same.
    static zelora_hash::Hash origin_hash() {
        std::array<uint8_t, 32> digest{};
        crypto_hash_sha256(digest.data(), reinterpret_cast<const uint8_t*>(kWsol.data()), kWsol.size());
        return zelora_hash::Hash(digest);
    }
    static Pubkey zelora_mint() { return p_minter::pda::mint(p_minter::program_id(), 900, origin_hash()); }
    static Pubkey unified_map() {
        return p_minter::pda::unified_mint_map(p_minter::program_id(), 900, origin_hash());
    }
    static Pubkey user_token_account() {
        return zpl_associated_token_account_client::address::get_associated_token_address_with_program_id(
            zelora_payer(), zelora_mint(), p_shared_lib::ids::zelora_token_program());
    }
    // Pads the nonce text with zero bytes to 32, as the flow does, so the derived address matches
    // the flow's.
    static Pubkey request_address(const std::string& nonce_text) {
        std::vector<uint8_t> nonce(nonce_text.begin(), nonce_text.end());
        nonce.resize(32, 0);
        return p_bridge::pda::withdrawal_request(p_bridge::program_id(), zelora_payer(), nonce);
    }

    // Each call builds a new context and runs the flow to completion on it.
    [[nodiscard]] Result<DepositResult> withdraw() {
        auto context = this->context();
        return run(context->test_withdrawal_flow());
    }

    const testing::Validators& validators_ = testing::three_validators();
    const Bytes32 hash_a_ = counting_bytes(0x20);
    const Bytes32 hash_b_ = counting_bytes(0x60);
    std::mutex accounts_mutex_;
    std::optional<std::vector<uint8_t>> token_data_;
    std::optional<std::vector<uint8_t>> request_data_;
};

TEST_F(WithdrawalTest, a_withdrawal_runs_every_step_and_sends_the_known_layouts) {
    const auto result = withdraw();
    ASSERT_TRUE(result.has_value()) << result.error().message();
    const Pubkey wr = request_address(kNonceText);

    // Zelora: the escrow account and the request in one transaction paid and signed by the payer.
    const auto zelora_sent = testing::sent_transactions(zelora_, true);
    // Exactly one Zelora transaction: the escrow creation and the request travel together.
    ASSERT_EQ(zelora_sent.size(), 1u);
    const auto& request_tx = zelora_sent[0];
    EXPECT_EQ(request_tx.signer_keys(), std::vector<Pubkey>{zelora_payer()});
    EXPECT_TRUE(request_tx.signatures_verify());
    ASSERT_EQ(request_tx.message.instructions.size(), 2u);
    const Pubkey token_program = p_shared_lib::ids::zelora_token_program();
    const Pubkey escrow =
        zpl_associated_token_account_client::address::get_associated_token_address_with_program_id(
            wr, zelora_mint(), token_program);
    const auto create = request_tx.instruction(0);
    EXPECT_EQ(create.program_id, zpl_associated_token_account_client::program_id());
    // The escrow is the withdrawal request's token account for the Zelora mint, with the request
    // as its owner.
    EXPECT_EQ(create.accounts, (std::vector<InstructionAccount>{{zelora_payer(), true, true},
                                                                {escrow, false, true},
                                                                {wr, false, true},
                                                                {zelora_mint(), false, true},
                                                                {Pubkey{}, false, false},
                                                                {token_program, false, false}}));
    EXPECT_EQ(create.data, std::vector<uint8_t>{1});
    const auto ask = request_tx.instruction(1);
    EXPECT_EQ(ask.program_id, p_bridge::program_id());
    EXPECT_EQ(ask.accounts, (std::vector<InstructionAccount>{
                                {zelora_payer(), true, true},
                                {zelora_payer(), true, true},
                                {unified_map(), false, false},
                                {wr, false, true},
                                {zelora_mint(), false, true},
                                {user_token_account(), false, true},
                                {escrow, false, true},
                                {p_bridge::pda::chain_config(p_bridge::program_id(), 900), false, false},
                                {token_program, false, false},
                                {Pubkey{}, false, false}}));
    const std::string destination = solana_payer().display();
    // Worked layout: a tag byte; 32 as a length followed by the 21 nonce characters and 11 zero
    // bytes (22 hex zeros); chain 900 twice; the destination's length and text; 0x2b = 43, the
    // length of kWsol, and its text; the origin hash; 1,000,000 as 32 bytes; then 1e8 as a
    // little-endian double.
    const std::string expected_request =
        "05"
        "20000000" +
        hex_of(kNonceText) + std::string(22, '0') +
        "84030000"
        "84030000" +
        u32_hex(static_cast<uint32_t>(destination.size())) + hex_of(destination) + "2b000000" +
        hex_of(kWsol) + velkor_test::to_hex(origin_hash().as_bytes()) + u256_hex(1'000'000) +
        "0000000084d79741";
    EXPECT_EQ(velkor_test::to_hex(ask.data), expected_request);

    // Solana: compute limit, the recipient's token account, then the bank's request.
    const auto solana_sent = testing::sent_transactions(solana_, false);
    ASSERT_EQ(solana_sent.size(), 1u);
    const auto& payout = solana_sent[0];
    EXPECT_EQ(payout.signer_keys(), std::vector<Pubkey>{solana_payer()});
    EXPECT_TRUE(payout.signatures_verify());
    EXPECT_EQ(payout.message.recent_blockhash.display(), testing::kSolanaBlockhash);
    ASSERT_EQ(payout.message.instructions.size(), 3u);
    EXPECT_EQ(payout.instruction(0).program_id, velkor_solana::kComputeBudgetProgramId);
    // A tag byte, then 500000 (0x7A120) as 4 little-endian bytes.
    EXPECT_EQ(velkor_test::to_hex(payout.instruction(0).data), "0220a10700");
    const Pubkey wsol = Pubkey::from_str(kWsol).value();
    const Pubkey spl = velkor_solana::kTokenProgramId;
    auto ata = [&](const Pubkey& wallet) {
        return velkor_solana::get_associated_token_address_with_program_id(wallet, wsol, spl);
    };
    EXPECT_EQ(payout.instruction(1).program_id, velkor_solana::kAssociatedTokenProgramId);
    EXPECT_EQ(payout.instruction(1).accounts[1].pubkey, ata(solana_payer()));
    EXPECT_EQ(payout.instruction(1).accounts[2].pubkey, solana_payer());
    EXPECT_EQ(payout.instruction(1).accounts[3].pubkey, wsol);
    EXPECT_EQ(payout.instruction(1).data, std::vector<uint8_t>{1});
    const auto bank_request = payout.instruction(2);
    EXPECT_EQ(bank_request.program_id, bank());
    const Pubkey impl = bank::implementation_program_id();
    const Pubkey vault = bank::pda::vault(bank());
    const Pubkey temp = bank::pda::temp_vault(impl);
    // The recipient is the Solana payer, so the message gives its entry the payer's flags.
    EXPECT_EQ(bank_request.accounts, (std::vector<InstructionAccount>{
                                         {solana_payer(), true, true},
                                         {impl, false, false},
                                         {vault, false, false},
                                         {bank::pda::request(bank(), wr, 0x1122334455667788), false, true},
                                         {bank::pda::merkle_root_state(bank()), false, false},
                                         {bank::pda::bank_state(bank()), false, false},
                                         {Pubkey{}, false, false},
                                         {solana_payer(), true, true},
                                         {vault, false, false},
                                         {solana_payer(), true, true},
                                         {ata(solana_payer()), false, true},
                                         {temp, false, true},
                                         {ata(temp), false, true},
                                         {ata(vault), false, true},
                                         {wsol, false, false},
                                         {spl, false, false},
                                         {velkor_solana::kAssociatedTokenProgramId, false, false},
                                         {Pubkey{}, false, false},
                                         {bank::pda::event_authority(impl), false, false},
                                         {impl, false, false}}));
    const std::string wr_hex = velkor_test::to_hex(wr.to_bytes());
    // After the discriminator, request address and little-endian sequence: 0x50 = 80, the message
    // length (8 + 32 + 32 + 8); the message, carrying 990,000 after fee; the request and sequence
    // again; leaf 4; 2 hashes and their bytes; epoch 7; then the aggregate key and signature.
    const std::string expected_bank = "2e65430b4c890cad" + wr_hex +
                                      "8877665544332211"
                                      "50000000"
                                      "b712469c946da122" +
                                      u256_hex(990'000) + wr_hex +
                                      "8877665544332211"
                                      "04000000"
                                      "02000000" +
                                      velkor_test::to_hex(hash_a_) + velkor_test::to_hex(hash_b_) +
                                      u64_hex(7) + velkor_test::to_hex(validators_.aggregate_pubkey) +
                                      velkor_test::to_hex(validators_.aggregate_signature);
    EXPECT_EQ(velkor_test::to_hex(bank_request.data), expected_bank);
    const std::string sig = b58(payout.signatures[0]);

    // The completion report names the payout, the user, the 32-character nonce and the mint.
    const auto completions = requests(zelora_, "submitCrossChainCompleteWithdrawal");
    ASSERT_EQ(completions.size(), 1u);
    // The flow's nonce text is 21 characters, padded here with NUL characters to the 32 the report
    // carries.
    std::string nonce = kNonceText;
    nonce.resize(32, '\0');
    EXPECT_EQ(nlohmann::json::parse(completions[0].body)["params"],
              (nlohmann::json{"900", sig, zelora_payer().display(), nonce, kWsol}));
    // The signatures are asked for the request at the epoch just read.
    EXPECT_EQ(nlohmann::json::parse(requests(zelora_, "getCrossChainWithdrawalSignatures")[0].body)["params"],
              (nlohmann::json{wr.display(), "7"}));

    EXPECT_TRUE(result->success);
    EXPECT_EQ(result->amount, 1'000'000u);
    EXPECT_EQ(result->recipient, wr.display());
    EXPECT_EQ(result->tx_signature, sig);
    EXPECT_EQ(result->error, std::nullopt);

    const std::vector<std::string> expected = {
        kRule,
        "  Testing Withdrawal Flow",
        kRule,
        "Unified mint map: " + unified_map().display(),
        "Mint: " + zelora_mint().display(),
        "User " + zelora_payer().display().substr(0, 8) + " token balance: 5000000 lamports",
        "Requesting withdrawal of 1000000 lamports...",
        "        request_withdrawal tx confirmed: " + b58(std::span(request_tx.signatures[0]).subspan(1)),
        "  Withdrawal request PDA: " + wr.display(),
        "Waiting for validator signatures...",
        "  Got 3 signatures after 1 attempts",
        "  Got aggregate signature, epoch: 7",
        "  Merkle proof: idx=4, hashes=2",
        "Executing withdrawal on Solana devnet...",
        "  Recipient: " + solana_payer().display(),
        "  Mint: " + kWsol,
        "  Amount: 990000 (nett after fee)",
        "  Solana tx: " + sig,
        "Submitting complete withdrawal to Zelora...",
        "",
        kRule,
        "  SUCCESS! Withdrawal completed",
        kRule,
        "  Amount: 1000000 lamports",
        "  Zelora withdrawal request: " + wr.display(),
        "  Solana tx: https://explorer.solana.com/tx/" + sig + "?cluster=devnet",
    };
    EXPECT_EQ(logs_.texts_from_level(info), expected);
    for (const auto& line : logs_.lines_from_level(info)) EXPECT_EQ(line.level, info) << line.text;
    // No two-second pause happened, because the validators signed at the first query.
    EXPECT_EQ(time_->count(Kind::Timer, 2s), 0u);
    // The duration is what the clock advanced by: the pauses of the clients' confirmations.
    Duration paused{0};
    for (const auto& p : time_->pauses()) paused += p.duration;
    EXPECT_EQ(result->duration, paused);
}

TEST_F(WithdrawalTest, the_balance_decides_the_requested_amount) {
    // Caps the request at 1000, so only the balance of 5000 is cut down.
    config_.deposit_amount = 1000;
    struct Case {
        std::string name;
        std::optional<std::vector<uint8_t>> token;
        uint64_t balance;
        std::optional<uint64_t> requested;  // none: the no-tokens error
    };
    const std::vector<Case> cases = {
        {"missing account", std::nullopt, 0, std::nullopt},
        {"96 bytes", token_account(300, 96), 0, std::nullopt},
        {"97 bytes", token_account(300, 97), 300, 300},
        {"below the deposit amount", token_account(300), 300, 300},
        {"above the deposit amount", token_account(5000), 5000, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_token(c.token);
        // The node's send log accumulates across cases, so each case compares against the count
        // before its own run.
        const size_t sends_before = requests(zelora_, "sendTransaction").size();
        const auto result = withdraw();
        EXPECT_TRUE(logs_.has(info, "User " + zelora_payer().display().substr(0, 8) +
                                        " token balance: " + std::to_string(c.balance) + " lamports"));
        const auto sends = requests(zelora_, "sendTransaction");
        if (!c.requested) {
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(result.error().message(),
                      "User has no tokens to withdraw. Run a deposit first with --init-minting flag");
            // With no tokens, no transaction reaches Zelora at all.
            EXPECT_EQ(sends.size(), sends_before);
            continue;
        }
        ASSERT_TRUE(result.has_value()) << result.error().message();
        EXPECT_EQ(result->amount, *c.requested);
        ASSERT_EQ(sends.size(), sends_before + 1);
        const auto tx = testing::sent_transaction(sends.back(), true);
        ASSERT_TRUE(tx.has_value());
        // The record's amount: 32 bytes before the 8-byte rate at the end of the data.
        const auto data = tx->instruction(1).data;
        EXPECT_EQ(velkor_test::to_hex(std::span(data).last(40).first(32)), u256_hex(*c.requested));
        EXPECT_TRUE(logs_.has(info, fmt::format("  Amount: {} lamports", *c.requested)));
    }
}

TEST_F(WithdrawalTest, the_signature_wait_polls_every_two_seconds_up_to_sixty_times) {
    const Pubkey wr = request_address(kNonceText);
    const std::string node_error = R"({"code":-32000,"message":"request not signed yet"})";
    struct Case {
        std::string name;
        std::function<void()> arrange;
        std::string error;  // empty: signatures found
        size_t queries;
        size_t pauses;
        std::vector<std::string> lines;
    };
    auto context = this->context();
    const std::string debug_text =
        "Error { request: Some(GetCrossChainWithdrawalSignatures), kind: RpcError(RpcResponseError { code: "
        "-32000, message: \"request not signed yet\", data: Empty }) }";
    std::vector<std::string> six;
    // Errors are logged only on attempts where (attempt - 1) % 10 == 0.
    for (int n : {1, 11, 21, 31, 41, 51})
        six.push_back(fmt::format("  Still waiting for signatures (attempt {}/60)... {}", n, debug_text));

    const std::vector<Case> cases = {
        {"signatures at attempt 7",
         [&] {
             // Six empty lists then signatures: 7 queries and 6 pauses, since no pause follows the
             // successful attempt.
             std::vector<Reply> replies(6, withdrawal_signatures_reply(validators_.pubkeys, {}));
             replies.push_back(withdrawal_signatures_reply(validators_.pubkeys, validators_.signatures));
             zelora_.script("getCrossChainWithdrawalSignatures", std::move(replies));
         },
         "",
         7,
         6,
         {"  Got 3 signatures after 7 attempts"}},
        {"errors throughout",
         [&] { zelora_.reply("getCrossChainWithdrawalSignatures", Reply::error(node_error)); },
         "Timeout waiting for withdrawal signatures", 60, 60, six},
        {"empty lists throughout",
         [&] {
             zelora_.reply("getCrossChainWithdrawalSignatures",
                           withdrawal_signatures_reply(validators_.pubkeys, {}));
         },
         "Timeout waiting for withdrawal signatures",
         60,
         60,
         {}},
        {"errors, then signatures at attempt 12",
         [&] {
             // Errors on attempts 1 to 11, so only attempts 1 and 11 are logged before signatures
             // arrive at attempt 12.
             std::vector<Reply> replies(11, Reply::error(node_error));
             replies.push_back(withdrawal_signatures_reply(validators_.pubkeys, validators_.signatures));
             zelora_.script("getCrossChainWithdrawalSignatures", std::move(replies));
         },
         "",
         12,
         11,
         {six[0], six[1], "  Got 3 signatures after 12 attempts"}},
        {"a failing epoch query at attempt 3",
         [&] {
             zelora_.reply("getCrossChainWithdrawalSignatures",
                           withdrawal_signatures_reply(validators_.pubkeys, {}));
             // The third epoch read fails, so the wait stops after two signature queries and two
             // pauses, with the node's epoch text instead of a Timeout.
             zelora_.script(
                 "getEpochInfo",
                 {Reply::result(
                      R"({"epoch":7,"slotIndex":1,"slotsInEpoch":32,"absoluteSlot":225,"blockHeight":200})"),
                  Reply::result(
                      R"({"epoch":7,"slotIndex":1,"slotsInEpoch":32,"absoluteSlot":225,"blockHeight":200})"),
                  Reply::error(R"({"code":-32001,"message":"epoch unknown"})")});
         },
         "<epoch error>",
         2,
         2,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        logs_.clear();
        // Logs and recorded pauses are cleared so each case sees only its own run.
        time_->clear();
        const size_t before = requests(zelora_, "getCrossChainWithdrawalSignatures").size();
        const auto waited = run(context->wait_for_withdrawal_signatures(wr));
        EXPECT_EQ(requests(zelora_, "getCrossChainWithdrawalSignatures").size() - before, c.queries);
        EXPECT_EQ(time_->pauses(), std::vector<testing::RecordingTime::Pause>(c.pauses, {Kind::Timer, 2s}));
        EXPECT_EQ(logs_.texts_from_level(info), c.lines);
        for (const auto& line : logs_.lines_from_level(info)) EXPECT_EQ(line.level, info);
        if (c.error.empty()) {
            ASSERT_TRUE(waited.has_value()) << waited.error().message();
            EXPECT_EQ(waited->first.bls_signatures, validators_.signatures);
            EXPECT_EQ(waited->second, 7u);
        } else if (c.error == "<epoch error>") {
            ASSERT_FALSE(waited.has_value());
            EXPECT_NE(waited.error().message().find("epoch unknown"), std::string::npos)
                << waited.error().message();
            EXPECT_EQ(waited.error().message().find("Timeout"), std::string::npos);
        } else {
            ASSERT_FALSE(waited.has_value());
            EXPECT_EQ(waited.error().message(), c.error);
        }
        // Undoes any epoch script so the next case gets epoch 7 again.
        zelora_.reply(
            "getEpochInfo",
            Reply::result(
                R"({"epoch":7,"slotIndex":1,"slotsInEpoch":32,"absoluteSlot":225,"blockHeight":200})"));
    }
}

TEST_F(WithdrawalTest, the_epoch_of_the_successful_signature_query_goes_to_solana) {
    std::vector<Reply> epochs;
    // Epochs 20 to 26 are served one per attempt, so the seventh attempt, the one with signatures,
    // reads 26.
    for (int e = 20; e < 27; ++e)
        epochs.push_back(Reply::result(fmt::format(
            R"({{"epoch":{},"slotIndex":1,"slotsInEpoch":32,"absoluteSlot":225,"blockHeight":200}})", e)));
    zelora_.script("getEpochInfo", std::move(epochs));
    std::vector<Reply> replies(6, withdrawal_signatures_reply(validators_.pubkeys, {}));
    replies.push_back(withdrawal_signatures_reply(validators_.pubkeys, validators_.signatures));
    zelora_.script("getCrossChainWithdrawalSignatures", std::move(replies));

    const auto result = withdraw();
    ASSERT_TRUE(result.has_value()) << result.error().message();
    EXPECT_TRUE(logs_.has(info, "  Got 3 signatures after 7 attempts"));
    EXPECT_TRUE(logs_.has(info, "  Got aggregate signature, epoch: 26"));
    const auto payout = testing::sent_transactions(solana_, false);
    ASSERT_EQ(payout.size(), 1u);
    const auto data = payout[0].instruction(2).data;
    // epoch: the 8 bytes before the aggregate key and signature.
    EXPECT_EQ(velkor_test::to_hex(std::span(data).last(104).first(8)), u64_hex(26));
    const auto asked = requests(zelora_, "getCrossChainWithdrawalSignatures");
    EXPECT_EQ(testing::request_param(asked.back(), 1), "26");
    // Six failed attempts, six pauses.
    EXPECT_EQ(time_->count(Kind::Timer, 2s), 6u);
}

TEST_F(WithdrawalTest, the_request_account_layout_is_checked_before_anything_goes_to_solana) {
    const std::string payer_text = solana_payer().display();
    std::vector<uint8_t> bad_dest = request_account(kWsol, "", 990'000);
    std::vector<uint8_t> padded = request_account(kWsol, payer_text, 990'000);
    ASSERT_EQ(payer_text.size(), 44u);  // 44 characters and 84 zero bytes
    // The expected texts come from the same pubkey parser the flow uses.
    const std::string empty_error = zelora_pubkey::display(Pubkey::from_str("").error());
    const std::string bad_error = zelora_pubkey::display(Pubkey::from_str("not-base58").error());
    struct Case {
        std::string name;
        std::optional<std::vector<uint8_t>> data;
        std::string error;  // empty: sent to Solana
    };
    const std::string invalid = "Failed to parse withdrawal request: InvalidAccountData";
    const std::vector<Case> cases = {
        {"672 bytes of kind 2", padded, ""},
        {"671 bytes", request_account(kWsol, payer_text, 1, 671), invalid},
        {"673 bytes", request_account(kWsol, payer_text, 1, 673), invalid},
        {"0 bytes", request_account(kWsol, payer_text, 1, 0), invalid},
        {"kind 1", request_account(kWsol, payer_text, 1, 672, 1), invalid},
        {"empty destination", bad_dest, "Failed to parse destination address '': " + empty_error},
        {"destination checked before the mint", request_account("not-base58", "", 1),
         "Failed to parse destination address '': " + empty_error},
        {"bad mint", request_account("not-base58", payer_text, 1),
         "Failed to parse mint origin 'not-base58': " + bad_error},
    };
    auto context = this->context();
    const Pubkey wr = request_address(kNonceText);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A missing buffer is used only after the loop; each case here installs its own request
        // bytes.
        set_request(c.data);
        logs_.clear();
        const size_t sends_before = requests(solana_, "sendTransaction").size();
        const size_t hashes_before = requests(solana_, "getLatestBlockhash").size();
        const auto executed = run(context->execute_withdrawal_on_solana(
            wr, zelora_program::bls::bls_pubkey::BlsPubkey(validators_.aggregate_pubkey),
            zelora_program::bls::bls_signature::BlsSignature(validators_.aggregate_signature), 4, {}, 7));
        if (c.error.empty()) {
            EXPECT_TRUE(executed.has_value()) << executed.error().message();
            EXPECT_EQ(requests(solana_, "sendTransaction").size(), sends_before + 1);
            continue;
        }
        ASSERT_FALSE(executed.has_value());
        EXPECT_EQ(executed.error().message(), c.error);
        EXPECT_EQ(requests(solana_, "sendTransaction").size(), sends_before);
        // A rejected account asks Solana for nothing, not even a blockhash.
        EXPECT_EQ(requests(solana_, "getLatestBlockhash").size(), hashes_before);
        EXPECT_TRUE(logs_.texts_from_level(info).empty());
    }

    set_request(std::nullopt);
    // Unlike the token read, a missing request account is an error, carrying the client's debug
    // text.
    const auto missing = run(context->execute_withdrawal_on_solana(wr, {}, {}, 0, {}, 7));
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().message(),
              "Failed to get withdrawal request account: Error { request: None, kind: "
              "RpcError(ForUser(\"AccountNotFound: pubkey=" +
                  wr.display() + "\")) }");
}

TEST_F(WithdrawalTest, signature_and_proof_values_end_the_test_when_they_do_not_decode) {
    std::array<uint8_t, 31> short31{};
    short31.fill(3);
    std::array<uint8_t, 33> long33{};
    long33.fill(3);
    const auto& v = validators_;
    struct Case {
        std::string name;
        std::function<void()> arrange;
        std::string error;
        bool proof_asked;
    };
    const std::vector<Case> cases = {
        {"a key that does not parse", [&] { set_signatures({"0OIl"}, v.signatures); },
         "Failed to decode pubkey: Invalid", false},
        {"a signature of 31 bytes",
         [&] {
             set_signatures(v.pubkeys, {v.signatures[0], b58(short31)});
         },
         "Failed to decode signature: decoded to 31 bytes, expected 32", false},
        {"a signature of 33 bytes", [&] { set_signatures(v.pubkeys, {b58(long33)}); },
         "Failed to decode signature: buffer provided to decode base58 encoded string into was too small",
         false},
        {"signatures but no keys", [&] { set_signatures({}, v.signatures); },
         "Failed to aggregate pubkeys: InvalidPublicKey", false},
        {"a proof hash of 31 bytes", [&] { set_proof("4", {b58(short31)}); },
         "Failed to decode proof hash: decoded to 31 bytes, expected 32", true},
        {"a proof hash with a bad character", [&] { set_proof("4", {"ab0"}); },
         "Failed to decode proof hash: provided string contained invalid character '0' at byte 2", true},
        {"a leaf index above 32 bits", [&] { set_proof("4294967301", {}); },
         "Leaf index 4294967301 does not fit in 32 bits", true},
        // More hashes than one Solana transaction carries, after the request has landed on Zelora.
        // The recipient is the Solana payer itself: one key fewer than a payout to another address,
        // so 9 hashes still fit.
        {"a proof of 10 hashes", [&] { set_proof("4", std::vector<std::string>(10, b58(hash_a_))); },
         "Failed to build withdrawal transaction of 10 proof hashes: the transaction takes 1252 bytes, a "
         "Solana node takes at most 1232",
         true},
        {"a proof of 3000 hashes", [&] { set_proof("4", std::vector<std::string>(3000, b58(hash_a_))); },
         "Failed to build withdrawal transaction of 3000 proof hashes: a list of the transaction is longer "
         "than 65535 entries",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from valid signatures and a one-hash proof, then changes one thing.
        set_signatures(v.pubkeys, v.signatures);
        set_proof("4", {b58(hash_a_)});
        c.arrange();
        const size_t proofs_before = requests(zelora_, "getBlsMerkleProof").size();
        const auto result = withdraw();
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().message(), c.error);
        // The proof is only asked for once aggregation has succeeded.
        EXPECT_EQ(requests(zelora_, "getBlsMerkleProof").size() - proofs_before, c.proof_asked ? 1u : 0u);
        EXPECT_TRUE(requests(solana_, "getLatestBlockhash").empty());
        EXPECT_TRUE(requests(solana_, "sendTransaction").empty());
    }
}

TEST_F(WithdrawalTest, an_empty_proof_is_accepted) {
    set_proof("0", {});
    const auto result = withdraw();
    ASSERT_TRUE(result.has_value()) << result.error().message();
    EXPECT_TRUE(logs_.has(info, "  Merkle proof: idx=0, hashes=0"));
}

TEST_F(WithdrawalTest, a_completion_that_zelora_does_not_accept_is_an_error) {
    struct Case {
        std::string status;
        bool accepted;
    };
    // Only "Submitted" and "Duplicate" let the flow end in success.
    const std::vector<Case> cases = {{"Submitted", true},         {"Duplicate", true},
                                     {"ValidationFailed", false}, {"InvalidFormat", false},
                                     {"InternalError", false},    {"CantProcess", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        zelora_.reply("submitCrossChainCompleteWithdrawal", Reply::result(envelope("\"" + c.status + "\"")));
        const auto result = withdraw();
        // The payout went out even for a refused report, and the error names its signature.
        const std::string sig = b58(testing::sent_transactions(solana_, false).back().signatures[0]);
        EXPECT_EQ(logs_.has(info, "  SUCCESS! Withdrawal completed"), c.accepted);
        if (c.accepted) {
            EXPECT_TRUE(result.has_value()) << result.error().message();
            continue;
        }
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().message(),
                  "Zelora did not accept the complete withdrawal: " + c.status + " (Solana tx " + sig + ")");
    }

    // A failed call, unlike a refusal, is reported with the client error's debug text.
    zelora_.reply("submitCrossChainCompleteWithdrawal",
                  Reply::error(R"({"code":-32000,"message":"bridge busy"})"));
    auto context = this->context();
    const auto failed = run(context->test_withdrawal_flow());
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(
        failed.error().message(),
        "Failed to submit complete withdrawal: Error { request: Some(SubmitCrossChainCompleteWithdrawal), "
        "kind: RpcError(RpcResponseError { code: -32000, message: \"bridge busy\", data: Empty }) }");
}

TEST_F(WithdrawalTest, failures_on_either_chain_end_the_test_with_their_texts) {
    struct Case {
        std::string name;
        std::function<void()> arrange;
        std::string error_prefix;
    };
    const std::vector<Case> cases = {
        {"the request is refused",
         [&] { zelora_.script("sendTransaction", {Reply::error(R"({"code":-32002,"message":"refused"})")}); },
         "request_withdrawal failed: "},
        {"no Solana blockhash",
         [&] {
             solana_.script("getLatestBlockhash", {Reply::error(R"({"code":-32005,"message":"behind"})")});
         },
         "Failed to get Solana blockhash: RPC response error -32005: behind"},
        {"the payout is refused",
         [&] {
             solana_.script("sendTransaction", {Reply::error(R"({"code":-32002,"message":"no liquidity"})")});
         },
         "Failed to send withdrawal transaction: RPC response error -32002: no liquidity"},
        {"the proof query fails",
         [&] {
             zelora_.script("getBlsMerkleProof", {Reply::error(R"({"code":-32000,"message":"no tree"})")});
         },
         "Failed to get merkle proof: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        const auto result = withdraw();
        ASSERT_FALSE(result.has_value());
        // Only the prefix is compared; what follows is the client's own error text.
        EXPECT_EQ(result.error().message().substr(0, c.error_prefix.size()), c.error_prefix)
            << result.error().message();
    }
}

TEST_F(WithdrawalTest, a_request_of_the_same_second_finds_its_account_and_goes_on) {
    // What the node answers when the withdrawal-request account exists already.
    zelora_.script(
        "sendTransaction",
        {Reply::error(
            R"({"code":-32002,"message":"Transaction simulation failed: Error processing Instruction 1: custom program error: 0x0","data":{"err":{"InstructionError":[1,{"Custom":0}]},"logs":["Allocate: account Address { address: X, base: None } already in use"]}})")});
    auto context = this->context();
    const auto first = run(context->test_withdrawal_flow());
    ASSERT_TRUE(first.has_value()) << first.error().message();
    EXPECT_TRUE(logs_.has(info, "        request_withdrawal account already exists (this is OK)"));
    // The same second gives the same nonce and so the same address.
    EXPECT_EQ(first->recipient, request_address(kNonceText).display());
    // The request is not sent again after the refusal: one send, and the flow goes on with the
    // same address.
    EXPECT_EQ(requests(zelora_, "sendTransaction").size(), 1u);
}

}  // namespace
}  // namespace velkor
