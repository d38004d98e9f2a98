/*
 * Drives SimContext::sync_merkle_root_to_solana against scripted fake Zelora and Solana nodes and
 * a recording clock. The checks cover its transactions' bytes and accounts, its RPC parameters,
 * its exact log lines and levels, and its pauses. MerkleSyncTest sets a passing default: the
 * fixture's Zelora epoch 7, a stored Solana epoch of 6, three validators signing a root for epoch
 * 9, and a two-hash proof. Each test then overrides one reply through the fixture's setters or the
 * fakes' script and reply calls. Table tests run cases in sequence on one fixture, so counts are
 * taken relative to those before each case, and the recorded pauses are cleared per case.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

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
using spdlog::level::warn;
using testing::b58;
using testing::counting_bytes;
using testing::envelope;
using testing::RecordingTime;
using testing::Reply;
using Kind = RecordingTime::Kind;
using Pause = RecordingTime::Pause;

// The banner line the flow logs above and below its title and success message; the expected log
// lists compare against this text literally.
const std::string kRule = "==============================================";

// ---- the flow against the fake nodes ----

// Zelora at epoch 7 (the fixture's default) with three validators' signatures over a root for
// epoch 9 and a proof of two hashes at leaf 3; Solana's merkle-root state holds epoch 6.
class MerkleSyncTest : public testing::SimTest {
  protected:
    // These defaults make the plain sync succeed without a reset, since 7 is 6 + 1. Tests replace
    // only the reply they are about.
    MerkleSyncTest() {
        set_solana_state(state_with_epoch(6));
        set_signatures(validators_.pubkeys, validators_.signatures, root_text_, 9);
        set_proof("3", {b58(hash_a_), b58(hash_b_)});
    }

    // An 80-byte account with the epoch as a u64 at offset 8, the layout stored_epoch reads;
    // everything else stays zero.
    static std::vector<uint8_t> state_with_epoch(uint64_t epoch) {
        std::vector<uint8_t> data(80, 0);
        testing::put_u64(data, 8, epoch);
        return data;
    }
    // Without data the fake answers that no account exists, which the flow treats as uninitialized
    // state.
    void set_solana_state(std::optional<std::vector<uint8_t>> data) {
        if (!data) {
            solana_.reply("getAccountInfo", testing::no_account_reply());
            return;
        }
        solana_.reply("getAccountInfo", testing::account_reply(*data, bank().display()));
    }
    // The reply's epoch is set apart from the epoch the flow asks for, which makes visible which
    // of the two the flow uses. The doubled braces escape fmt; bump 254 shows up in the "Bump" log
    // line.
    void set_signatures(const std::vector<std::string>& keys, const std::vector<std::string>& sigs,
                        const std::string& root, uint64_t epoch) {
        zelora_.reply(
            "getBlsMerkleRootSignatures",
            Reply::result(envelope(fmt::format(
                R"({{"merkle_root":"{}","epoch":{},"bls_pubkeys":{},"bls_signatures":{},"bump":254}})", root,
                epoch, testing::json_texts(keys), testing::json_texts(sigs)))));
    }
    // The leaf index is text so a value beyond 32 bits can be served.
    void set_proof(const std::string& leaf_index, const std::vector<std::string>& hashes) {
        zelora_.reply("getBlsMerkleProof", testing::proof_reply(leaf_index, hashes));
    }

    // The bank program from the test config; it and its state PDA are the addresses the sent
    // instructions must name.
    Pubkey bank() const { return Pubkey::from_str(config_.solana_bank_program_id).value(); }
    Pubkey state_address() const { return bank::pda::merkle_root_state(bank()); }

    std::vector<testing::WireTransaction> solana_sent() const {
        return testing::sent_transactions(solana_, false);
    }

    //! The flow's log lines from the first one equal to `from` on (all when absent).
    std::vector<std::string> lines_from(const std::string& from) const {
        const auto all = logs_.texts_from_level(info);
        auto it = std::find(all.begin(), all.end(), from);
        return {it, all.end()};
    }

    // Each call builds a fresh context and runs the whole flow to completion.
    [[nodiscard]] Result<void> sync() {
        auto context = this->context();
        return run(context->sync_merkle_root_to_solana());
    }

    // The three validators come with their keys, their signatures and the aggregate key and
    // signature those sum to, which the update record must carry.
    const testing::Validators& validators_ = testing::three_validators();
    // counting_bytes counts up from its start, so the root's first 16 bytes print as 40 41 … 4f in
    // the success line.
    const Bytes32 root_ = counting_bytes(0x40);
    const std::string root_text_ = b58(root_);
    const Bytes32 hash_a_ = counting_bytes(0xa0);
    const Bytes32 hash_b_ = counting_bytes(0xc0);
};

TEST_F(MerkleSyncTest, a_successful_sync_logs_every_step_and_sends_the_known_update_layout) {
    const auto synced = sync();
    // With the defaults, the stored 6 and Zelora's 7 are in step, so exactly one transaction, the
    // update, is sent.
    ASSERT_TRUE(synced.has_value()) << synced.error().message();

    const auto sent = solana_sent();
    ASSERT_EQ(sent.size(), 1u);
    const auto& tx = sent[0];
    const Pubkey payer = testing::keypair(1).pubkey();
    // The payer keypair(1) is the only signer, and the signature must verify over the message.
    EXPECT_EQ(tx.signer_keys(), std::vector<Pubkey>{payer});
    EXPECT_TRUE(tx.signatures_verify());
    EXPECT_EQ(tx.message.recent_blockhash.display(), testing::kSolanaBlockhash);
    ASSERT_EQ(tx.message.instructions.size(), 1u);
    const auto ix = tx.instruction(0);
    EXPECT_EQ(ix.program_id, bank());
    // The payer is a writable signer, the state PDA is writable, and a default pubkey is
    // read-only.
    EXPECT_EQ(ix.accounts,
              (std::vector<zelora_instruction::InstructionAccount>{
                  {payer, true, true}, {state_address(), false, true}, {Pubkey{}, false, false}}));
    // prefix, epoch 9 of the signatures reply, root, leaf 3, two hashes, the sums of the known points.
    const std::string expected_hex =
        "0de991853fd4c7c4"
        "0900000000000000" +
        velkor_test::to_hex(root_) +
        "03000000"
        "02000000" +
        velkor_test::to_hex(hash_a_) + velkor_test::to_hex(hash_b_) +
        velkor_test::to_hex(validators_.aggregate_pubkey) +
        velkor_test::to_hex(validators_.aggregate_signature);
    EXPECT_EQ(velkor_test::to_hex(ix.data), expected_hex);
    // 152 fixed bytes plus 32 for each proof hash, here two.
    EXPECT_EQ(ix.data.size(), 152u + 2 * 32);

    // Sent without preflight, preflight level "processed"; the status asked at "confirmed".
    const auto send = nlohmann::json::parse(requests(solana_, "sendTransaction")[0].body);
    EXPECT_EQ(send["params"][1]["skipPreflight"], true);
    EXPECT_EQ(send["params"][1]["preflightCommitment"], "processed");
    const auto sig = tx.signatures[0];
    const std::string sig_text = b58(sig);
    // The merkle-root state is read at the client's level with the compressed encoding; the
    // signatures are asked for the Zelora epoch, not the reply's.
    const auto read = nlohmann::json::parse(requests(solana_, "getAccountInfo")[0].body);
    EXPECT_EQ(read["params"][0], state_address().display());
    EXPECT_EQ(read["params"][1]["encoding"], "base64+zstd");
    EXPECT_EQ(read["params"][1]["commitment"], "finalized");
    // The signatures are asked for the Zelora epoch 7 as a string parameter, although the record
    // carries the reply's 9.
    EXPECT_EQ(nlohmann::json::parse(requests(zelora_, "getBlsMerkleRootSignatures")[0].body)["params"],
              nlohmann::json::parse(R"(["7"])"));
    // The proof is asked for the aggregate key in base58, not for any one validator's key.
    EXPECT_EQ(testing::request_param(requests(zelora_, "getBlsMerkleProof")[0], 0),
              b58(validators_.aggregate_pubkey));

    const std::vector<std::string> expected = {
        kRule,
        "  Syncing BLS Merkle Root to Solana Devnet",
        kRule,
        "Current Zelora epoch: 7",
        "Solana merkle root state epoch: 6",
        "Fetching BLS merkle root signatures for epoch 7...",
        "  Merkle root: " + root_text_.substr(0, 32),
        "  Epoch: 9",
        "  Signatures: 3",
        "  Bump: 254",
        "Aggregating BLS signatures...",
        "  Aggregate pubkey: " + velkor_test::to_hex(std::span(validators_.aggregate_pubkey).first(16)) +
            "...",
        "  Aggregate signature: " +
            velkor_test::to_hex(std::span(validators_.aggregate_signature).first(16)) + "...",
        "Fetching merkle proof for aggregate pubkey...",
        "  Leaf index: 3",
        "  Proof hashes: 2",
        "  Proof epoch: 7",
        "Building UpdateMerkleRootState instruction...",
        "  Merkle root state PDA: " + state_address().display(),
        "Submitting transaction to Solana devnet...",
        "  Transaction sent: " + sig_text,
        "",
        kRule,
        "  SUCCESS! Merkle root updated on Solana",
        kRule,
        "  Epoch: 9",
        "  Merkle root: 404142434445464748494a4b4c4d4e4f...",
        "  Transaction: https://explorer.solana.com/tx/" + sig_text + "?cluster=devnet",
    };
    EXPECT_EQ(logs_.texts_from_level(info), expected);
    // No line on this path may be a warning.
    for (const auto& line : logs_.lines_from_level(info)) EXPECT_EQ(line.level, info) << line.text;
    // The only pause is the first status poll's 500 ms: the update confirms at once, so no retry
    // pause follows.
    EXPECT_EQ(time_->pauses(), (std::vector<Pause>{{Kind::Timer, 500ms}}));
}

TEST_F(MerkleSyncTest, the_reset_decision_follows_the_stored_epoch) {
    struct Case {
        std::string name;
        std::optional<std::vector<uint8_t>> state;
        std::vector<testing::LogLine> lines;  // between the Zelora epoch line and the fetch line
        bool reset;
    };
    // With Zelora at 7: no account and an account too short for an epoch both count as not
    // initialized; equal epochs count as a wipe; a gap of two counts as non-sequential. Only the
    // last two reset.
    const std::vector<Case> cases = {
        {"no state", std::nullopt, {{info, "Solana merkle root state not initialized"}}, false},
        {"8-byte state",
         std::vector<uint8_t>(8, 7),
         {{info, "Solana merkle root state not initialized"}},
         false},
        {"z = s",
         state_with_epoch(7),
         {{info, "Solana merkle root state epoch: 7"},
          {warn, "Zelora cluster was wiped/restarted (Zelora epoch 7 <= Solana epoch 7), resetting..."}},
         true},
        {"z = s + 1", state_with_epoch(6), {{info, "Solana merkle root state epoch: 6"}}, false},
        {"z = s + 2",
         state_with_epoch(5),
         {{info, "Solana merkle root state epoch: 5"},
          {warn, "Non-sequential epoch update (Solana: 5 -> Zelora: 7), resetting..."},
          {warn, "Proof verification requires previous epoch's merkle tree which is unavailable"}},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The state is set per case; the signatures and proof keep the fixture's defaults, so
        // every case ends in a successful update.
        set_solana_state(c.state);
        const size_t sent_before = requests(solana_, "sendTransaction").size();
        auto context = this->context();
        // The clock is cleared after the context is built, so only the pauses of this case's sync
        // are compared.
        time_->clear();
        ASSERT_TRUE(run(context->sync_merkle_root_to_solana()).has_value());

        auto lines = logs_.lines_from_level(info);
        auto first = std::find_if(lines.begin(), lines.end(),
                                  [](const auto& l) { return l.text == "Current Zelora epoch: 7"; });
        auto fetch = std::find_if(lines.begin(), lines.end(), [](const auto& l) {
            return l.text == "Fetching BLS merkle root signatures for epoch 7...";
        });
        ASSERT_NE(first, lines.end());
        ASSERT_NE(fetch, lines.end());
        // Only the lines strictly between the epoch line and the fetch line, with their levels,
        // are compared.
        std::vector<testing::LogLine> between(first + 1, fetch);
        std::vector<testing::LogLine> expected = c.lines;
        const auto sent = solana_sent();
        // A reset adds its own transaction ahead of the update.
        ASSERT_EQ(sent.size(), sent_before + (c.reset ? 2 : 1));
        if (c.reset) {
            // The reset, confirmed, then at once the update (no pause of the flow in between).
            const auto& reset = sent[sent_before];
            const std::string sig = b58(reset.signatures[0]);
            // The reset's log lines come after the decision's lines and before the fetch,
            // confirming that the reset finishes before the signatures are asked for.
            expected.push_back({info, "Resetting Solana merkle root state..."});
            expected.push_back({info, "  Reset successful: " + sig});
            const Pubkey payer = testing::keypair(1).pubkey();
            EXPECT_TRUE(reset.signatures_verify());
            ASSERT_EQ(reset.message.instructions.size(), 1u);
            EXPECT_EQ(reset.instruction(0).program_id, bank());
            EXPECT_EQ(reset.instruction(0).accounts,
                      (std::vector<zelora_instruction::InstructionAccount>{
                          {payer, true, true}, {state_address(), false, true}, {Pubkey{}, false, false}}));
            // The reset instruction carries only its 8 data bytes.
            EXPECT_EQ(velkor_test::to_hex(reset.instruction(0).data), "bc95188bd1cd933b");
            // Sent and confirmed at "confirmed" with preflight.
            const auto body = nlohmann::json::parse(requests(solana_, "sendTransaction")[sent_before].body);
            EXPECT_EQ(body["params"][1]["skipPreflight"], false);
            EXPECT_EQ(body["params"][1]["preflightCommitment"], "confirmed");
            // The transaction after the reset starts with the update's prefix, so it is the
            // update.
            EXPECT_EQ(velkor_test::to_hex(sent[sent_before + 1].instruction(0).data).substr(0, 16),
                      "0de991853fd4c7c4");
        }
        EXPECT_EQ(between, expected);
        // A reset confirms at the client's first status query, right after its send, without a
        // pause; the update's status poll follows the flow's one pause.
        EXPECT_EQ(time_->pauses(), (std::vector<Pause>{{Kind::Timer, 500ms}}));
    }
}

TEST_F(MerkleSyncTest, a_failing_reset_ends_the_sync_before_the_signatures) {
    // Stored epoch 7 equals Zelora's 7, so every case takes the reset path.
    set_solana_state(state_with_epoch(7));
    struct Case {
        std::string name;
        std::function<void()> arrange;
        std::string error_prefix;
    };
    const std::vector<Case> cases = {
        {"no blockhash",
         [&] {
             // Only the first blockhash reply fails, and it is the one the reset asks for.
             solana_.script("getLatestBlockhash",
                            {Reply::error(R"({"code":-32005,"message":"node is behind"})")});
         },
         "Failed to get Solana blockhash: RPC response error -32005: node is behind"},
        {"send refused",
         [&] {
             solana_.script("sendTransaction",
                            {Reply::error(R"({"code":-32002,"message":"simulation failed"})")});
         },
         "Failed to reset merkle root state: RPC response error -32002: simulation failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        const size_t asked_before = requests(zelora_, "getBlsMerkleRootSignatures").size();
        const auto synced = sync();
        ASSERT_FALSE(synced.has_value());
        // The reset's blockhash error is reported without the reset prefix, while a refused send
        // gets it.
        EXPECT_EQ(synced.error().message(), c.error_prefix);
        // An unchanged count shows the flow stopped before the signatures fetch.
        EXPECT_EQ(requests(zelora_, "getBlsMerkleRootSignatures").size(), asked_before);
    }
}

TEST_F(MerkleSyncTest, the_send_loop_retries_a_bounded_number_of_times) {
    const std::string refused = R"({"code":-32002,"message":"Transaction simulation failed"})";
    const std::string refused_text =
        "  Failed to send transaction: RPC response error -32002: Transaction simulation failed";
    // A null status means no status yet, so the poll goes on.
    const std::string null_status = envelope("[null]");
    const std::string failed_status = envelope(
        R"([{"slot":1,"confirmations":0,"err":{"InstructionError":[0,{"Custom":6001}]},"status":{"Err":{"InstructionError":[0,{"Custom":6001}]}},"confirmationStatus":"confirmed"}])");
    const std::string failure_text = "Error processing Instruction 0: custom program error: 0x1771";
    auto retrying = [](int n) { return testing::LogLine{info, fmt::format("  Retrying ({}/5)...", n)}; };
    // repeat builds the expected pause list by repeating one pause pattern.
    auto repeat = [](std::vector<Pause> one, size_t times) {
        std::vector<Pause> out;
        for (size_t i = 0; i < times; ++i) out.insert(out.end(), one.begin(), one.end());
        return out;
    };

    struct Case {
        std::string name;
        std::function<void()> arrange;
        std::string error;  // empty: success
        size_t sends;       // sendTransaction requests
        size_t blockhashes;
        std::vector<spdlog::level::level_enum> levels;  // of the lines after "Submitting ..."
        std::vector<std::string> texts;                 // the same lines, "<sig>" for a sent line
        std::vector<Pause> pauses;
    };
    std::vector<Case> cases;
    {
        // Every send is refused, so each of the five attempts logs a warning and a retry line. All
        // five 1 s pauses are recorded, the last one included.
        Case c{"five rejected sends",
               [&] { solana_.reply("sendTransaction", Reply::error(refused)); },
               "Failed to send merkle root update after 5 retries",
               5,
               5,
               {},
               {},
               {}};
        for (int n = 1; n <= 5; ++n) {
            c.levels.insert(c.levels.end(), {warn, info});
            c.texts.insert(c.texts.end(), {refused_text, retrying(n).text});
        }
        c.pauses = repeat({{Kind::Timer, 1s}}, 5);
        cases.push_back(std::move(c));
    }
    {
        // 30 null statuses use up the first attempt's polls; the second attempt's first poll then
        // gets the fake's default answer and succeeds.
        Case c{"30 polls without a status, then a second attempt",
               [&] {
                   solana_.script("getSignatureStatuses", std::vector<Reply>(30, Reply::result(null_status)));
               },
               "",
               2,
               2,
               {info, info, info},
               {"<sig>", retrying(1).text, "<sig>"},
               {}};
        c.pauses = repeat({{Kind::Timer, 500ms}}, 30);
        c.pauses.push_back({Kind::Timer, 1s});
        c.pauses.push_back({Kind::Timer, 500ms});
        cases.push_back(std::move(c));
    }
    {
        // One failed status ends the first attempt after a single 500 ms poll. The retry pause and
        // the second attempt's one poll follow.
        Case c{"a failed status ends the polls of that attempt",
               [&] { solana_.script("getSignatureStatuses", {Reply::result(failed_status)}); },
               "",
               2,
               2,
               {info, warn, info, info},
               {"<sig>", "  Transaction failed: " + failure_text, retrying(1).text, "<sig>"},
               {{Kind::Timer, 500ms}, {Kind::Timer, 1s}, {Kind::Timer, 500ms}}};
        cases.push_back(std::move(c));
    }
    {
        // An error reply and then a null status each cost a poll; the third poll confirms, so
        // there is no second attempt.
        Case c{"a failing status query is polled again",
               [&] {
                   solana_.script(
                       "getSignatureStatuses",
                       {Reply::error(R"({"code":-32603,"message":"busy"})"), Reply::result(null_status)});
               },
               "",
               1,
               1,
               {info, warn},
               {"<sig>", "  Error checking status: RPC response error -32603: busy"},
               repeat({{Kind::Timer, 500ms}}, 3)};
        cases.push_back(std::move(c));
    }
    {
        // The third blockhash fails: two refused sends and their pauses, then an immediate error
        // without a third send or pause.
        Case c{"a blockhash failure in attempt 3 ends at once",
               [&] {
                   solana_.reply("sendTransaction", Reply::error(refused));
                   const Reply ok = testing::blockhash_reply(testing::kSolanaBlockhash);
                   solana_.script("getLatestBlockhash",
                                  {ok, ok, Reply::error(R"({"code":-32005,"message":"node is behind"})")});
               },
               "Failed to get Solana blockhash: RPC response error -32005: node is behind",
               2,
               3,
               {warn, info, warn, info},
               {refused_text, retrying(1).text, refused_text, retrying(2).text},
               repeat({{Kind::Timer, 1s}}, 2)};
        cases.push_back(std::move(c));
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        auto context = this->context();
        time_->clear();
        const size_t sends_before = requests(solana_, "sendTransaction").size();
        const size_t hashes_before = requests(solana_, "getLatestBlockhash").size();
        const auto synced = run(context->sync_merkle_root_to_solana());
        if (c.error.empty()) {
            EXPECT_TRUE(synced.has_value()) << synced.error().message();
        } else {
            ASSERT_FALSE(synced.has_value());
            EXPECT_EQ(synced.error().message(), c.error);
        }
        const auto sends = requests(solana_, "sendTransaction");
        EXPECT_EQ(sends.size() - sends_before, c.sends);
        EXPECT_EQ(requests(solana_, "getLatestBlockhash").size() - hashes_before, c.blockhashes);

        auto lines = logs_.lines_from_level(info);
        auto it = std::find_if(lines.begin(), lines.end(), [](const auto& l) {
            return l.text == "Submitting transaction to Solana devnet...";
        });
        ASSERT_NE(it, lines.end());
        std::vector<testing::LogLine> after(it + 1, lines.end());
        // On success the last seven lines are the success block (blank line, rule, message, rule,
        // epoch, root, transaction) and are cut off.
        if (c.error.empty()) after.resize(after.size() - 7);  // the success block
        std::vector<testing::LogLine> expected;
        size_t sent_index = sends_before;
        for (size_t i = 0; i < c.texts.size(); ++i) {
            std::string text = c.texts[i];
            if (text == "<sig>") {
                // "<sig>" stands for the sent line of the next send request in order, so its
                // expected text is rebuilt from that request's first signature.
                const auto sig = testing::first_signature(sends[sent_index++], false);
                text = "  Transaction sent: " + (sig ? sig->display() : std::string("?"));
            }
            expected.push_back({c.levels[i], text});
        }
        EXPECT_EQ(after, expected);
        EXPECT_EQ(time_->pauses(), c.pauses);

        // Every attempt signs anew: no two sends carry the same transaction.
        for (size_t i = sends_before + 1; i < sends.size(); ++i)
            EXPECT_NE(sends[i].body, sends[i - 1].body) << "attempt " << i - sends_before;
        // Restore the fixture's answers for the next case.
        solana_.respond("sendTransaction", testing::echo_signature(false));
        // Also restores the blockhash answer that some cases scripted.
        solana_.reply("getLatestBlockhash", testing::blockhash_reply(testing::kSolanaBlockhash));
    }
}

TEST_F(MerkleSyncTest, a_new_blockhash_is_signed_in_every_attempt) {
    const std::string second = b58(counting_bytes(0x11));
    // The first attempt gets the fixture's blockhash and the second gets a new one.
    solana_.script("getLatestBlockhash", {testing::blockhash_reply(testing::kSolanaBlockhash),
                                          testing::blockhash_reply(second, 400)});
    // Only the first send is refused; the second reaches the fake's default answer and confirms.
    solana_.script("sendTransaction", {Reply::error(R"({"code":-32002,"message":"refused"})")});
    ASSERT_TRUE(sync().has_value());
    const auto sent = solana_sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].message.recent_blockhash.display(), testing::kSolanaBlockhash);
    EXPECT_EQ(sent[1].message.recent_blockhash.display(), second);
    EXPECT_TRUE(sent[1].signatures_verify());
    // Only the blockhash and signature change between attempts; the instruction stays identical.
    EXPECT_EQ(sent[0].instruction(0), sent[1].instruction(0));
}

TEST_F(MerkleSyncTest, reply_and_decode_failures_end_the_sync) {
    const auto& v = validators_;
    // Base58 texts of 31 and 33 bytes, one short of and one past the 32 that decoding requires.
    std::array<uint8_t, 31> short31{};
    short31.fill(5);
    std::array<uint8_t, 33> long33{};
    long33.fill(5);
    const std::string short_text = b58(short31);
    const std::string long_text = b58(long33);
    struct Case {
        std::string name;
        std::function<void()> arrange;
        std::string error;
        bool proof_asked;
    };
    // proof_asked separates failures before the proof fetch (signatures and aggregation) from
    // those after it (proof, root, leaf index, packet size). A root that does not decode only
    // fails after the proof was fetched.
    const std::vector<Case> cases = {
        {"no signatures, other reply epoch", [&] { set_signatures(v.pubkeys, {}, root_text_, 9); },
         "No BLS signatures available for epoch 7", false},
        {"signatures but no keys", [&] { set_signatures({}, v.signatures, root_text_, 7); },
         "Failed to aggregate pubkeys: InvalidPublicKey", false},
        {"a key that does not parse",
         [&] {
             set_signatures({v.pubkeys[0], "0OIl"}, v.signatures, root_text_, 7);
         },
         "Failed to decode pubkey '0OIl': Invalid", false},
        {"a signature with a bad character",
         [&] {
             set_signatures(v.pubkeys, {v.signatures[0], "abc0"}, root_text_, 7);
         },
         "Failed to decode signature 'abc0': provided string contained invalid character '0' at byte 3",
         false},
        {"a signature of 33 bytes", [&] { set_signatures(v.pubkeys, {long_text}, root_text_, 7); },
         "Failed to decode signature '" + long_text +
             "': buffer provided to decode base58 encoded string into was too small",
         false},
        {"a signature of 31 bytes", [&] { set_signatures(v.pubkeys, {short_text}, root_text_, 7); },
         "Failed to decode signature '" + short_text + "': decoded to 31 bytes, expected 32", false},
        {"a proof hash of 31 bytes",
         [&] {
             set_proof("3", {b58(hash_a_), short_text});
         },
         "Failed to decode proof hash '" + short_text + "': decoded to 31 bytes, expected 32", true},
        {"a proof hash of 33 bytes", [&] { set_proof("3", {long_text}); },
         "Failed to decode proof hash '" + long_text +
             "': buffer provided to decode base58 encoded string into was too small",
         true},
        {"a root of 20 characters",
         [&] { set_signatures(v.pubkeys, v.signatures, "3yZe7d3yZe7d3yZe7d3y", 7); },
         "Failed to decode merkle root '3yZe7d3yZe7d3yZe7d3y': decoded to 15 bytes, expected 32", true},
        {"a leaf index above 32 bits", [&] { set_proof("4294967301", {}); },
         "Leaf index 4294967301 does not fit in 32 bits", true},
        // More hashes than one Solana transaction carries: refused before a blockhash is asked for.
        {"a proof of 27 hashes", [&] { set_proof("3", std::vector<std::string>(27, b58(hash_a_))); },
         "Failed to build merkle root update of 27 proof hashes: the transaction takes 1253 bytes, a Solana "
         "node takes at most 1232",
         true},
        {"a proof of 3000 hashes", [&] { set_proof("3", std::vector<std::string>(3000, b58(hash_a_))); },
         "Failed to build merkle root update of 3000 proof hashes: a list of the transaction is longer than "
         "65535 entries",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the fixture's good replies, so a case only breaks the one reply
        // its arrange replaces.
        set_signatures(v.pubkeys, v.signatures, root_text_, 9);
        set_proof("3", {b58(hash_a_), b58(hash_b_)});
        c.arrange();
        const size_t proofs_before = requests(zelora_, "getBlsMerkleProof").size();
        const auto synced = sync();
        ASSERT_FALSE(synced.has_value());
        EXPECT_EQ(synced.error().message(), c.error);
        EXPECT_EQ(requests(zelora_, "getBlsMerkleProof").size() - proofs_before, c.proof_asked ? 1u : 0u);
        // The stored epoch 6 needs no reset, so none of these cases may reach Solana's blockhash
        // or send.
        EXPECT_TRUE(requests(solana_, "getLatestBlockhash").empty());
        EXPECT_TRUE(requests(solana_, "sendTransaction").empty());
    }
}

TEST_F(MerkleSyncTest, root_texts_are_cut_to_32_characters_and_empty_signature_lists_counted) {
    // Each "\xc3\xa9" is one two-byte UTF-8 character, so 32 characters take the first 64 bytes.
    std::string accents;  // 40 two-byte characters
    for (int i = 0; i < 40; ++i) accents += "\xc3\xa9";
    struct Case {
        std::string root;
        std::string printed;
    };
    for (const Case& c : std::vector<Case>{{"3yZe7d3yZe7d3yZe7d3y", "3yZe7d3yZe7d3yZe7d3y"},
                                           {accents, accents.substr(0, 64)}}) {
        SCOPED_TRACE(c.printed);
        logs_.clear();
        // An empty signature list makes the sync fail right after the fetch lines, which are all
        // these cases compare.
        set_signatures(validators_.pubkeys, {}, c.root, 9);
        ASSERT_FALSE(sync().has_value());
        const auto lines = lines_from("Fetching BLS merkle root signatures for epoch 7...");
        EXPECT_EQ(lines, (std::vector<std::string>{"Fetching BLS merkle root signatures for epoch 7...",
                                                   "  Merkle root: " + c.printed, "  Epoch: 9",
                                                   "  Signatures: 0", "  Bump: 254"}));
    }
}

TEST_F(MerkleSyncTest, a_leaf_index_above_32_bits_is_printed_whole_then_refused) {
    set_proof("4294967301", {});
    ASSERT_FALSE(sync().has_value());
    // The whole value is logged before the 32-bit check refuses it.
    const auto lines = lines_from("Fetching merkle proof for aggregate pubkey...");
    EXPECT_EQ(lines, (std::vector<std::string>{"Fetching merkle proof for aggregate pubkey...",
                                               "  Leaf index: 4294967301", "  Proof hashes: 0",
                                               "  Proof epoch: 7"}));
}

TEST_F(MerkleSyncTest, node_errors_of_zelora_end_the_sync_with_their_texts) {
    // One context serves every case; each case scripts one failing reply for one method, and the
    // replies that follow are back to the defaults.
    auto context = this->context();
    struct Case {
        std::string name;
        std::string method;
        std::string expected;
    };
    const std::string error = R"({"code":-32000,"message":"no signatures stored"})";
    // The epoch error carries the node's display text with no prefix, while the signatures and
    // proof errors carry their prefix and the debug text.
    const std::vector<Case> cases = {
        {"epoch", "getEpochInfo", "RPC response error -32000: no signatures stored; "},
        {"signatures", "getBlsMerkleRootSignatures",
         "Failed to get merkle signatures: Error { request: Some(GetBlsMerkleRootSignatures), kind: "
         "RpcError(RpcResponseError { code: -32000, message: \"no signatures stored\", data: Empty }) }"},
        {"proof", "getBlsMerkleProof",
         "Failed to get merkle proof: Error { request: Some(GetBlsMerkleProof), kind: "
         "RpcError(RpcResponseError { code: -32000, message: \"no signatures stored\", data: Empty }) }"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zelora_.script(c.method, {Reply::error(error)});
        const auto synced = run(context->sync_merkle_root_to_solana());
        ASSERT_FALSE(synced.has_value());
        EXPECT_EQ(synced.error().message(), c.expected);
    }
}

}  // namespace
}  // namespace velkor
