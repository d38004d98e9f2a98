/*
 * Drives the asynchronous RPC client against a fake HTTP node through a real HTTP sender, checking
 * the exact request bodies, the decoded values, the error texts with the request each error
 * carries, the log lines, and the confirmation loop. Each test builds a fresh Harness, sets the
 * node's replies per method (a standing reply, or a script consumed in order), runs one client
 * coroutine to completion on a current-thread runtime, then inspects the node's bodies and
 * methods, the fake pauses and the spinner's frames. FakeTime is handed in through ConfirmHooks,
 * so every pause returns at once and only moves a fake clock; the sixty-second and
 * initial-time-out limits therefore run instantly and are checked by counting pauses. The
 * Confirmation fixture supplies one signed transfer and the progress text the spinner must show.
 */
#include "rpc-client/nonblocking/rpc_client.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sodium.h>

#include <functional>
#include <mutex>

#include "http-client/client.hpp"
#include "rpc-client/http_sender.hpp"
#include "sdk/base58/base58.hpp"
#include "sdk/debug-text/debug_text.hpp"
#include "sdk/program/system-instruction/system_instruction.hpp"
#include "sdk/program/system-instruction/system_program.hpp"
#include "sdk/src/signer/keypair.hpp"
#include "tests/localnet/fake-node/log_capture.hpp"
#include "tests/localnet/fake-node/testing.hpp"
#include "tests/support/keypair.hpp"

namespace zelora_rpc_client::nonblocking::rpc_client {
namespace {

using namespace std::chrono_literals;
using velkor_fake_node::FakeNode;
using velkor_fake_node::LogCapture;
using velkor_fake_node::Reply;
using zelora_cross_chain_core_primitives::rpc::request::CrossChainResponse;
using zelora_cross_chain_primitives::types::u256::U256;
using zelora_hash::Hash;
using zelora_pubkey::Pubkey;
using zelora_rpc_client_api::client_error::ErrorKind;
using zelora_rpc_client_api::config::RpcRequestAirdropConfig;
using zelora_rpc_client_api::config::RpcSendTransactionConfig;
using zelora_rpc_client_api::request::RpcError;
using zelora_rpc_client_api::request::RpcRequest;
using zelora_sdk::signer::keypair::Keypair;
using zelora_sdk::transaction::Transaction;
using zelora_signature::Signature;
using zelora_transaction_error::TransactionError;
using zelora_transaction_status_client_types::UiTransactionEncoding;

// Evaluated during static initialization, so it runs once, before any test creates a Harness and
// with it an HTTP sender.
const bool kProxiesCleared = velkor_fake_node::clear_proxy_variables();
// The HTTP time-out of a test that is not about time-outs: the transport's own default, so that it
// only ends a call that hangs, never one that is slow on a loaded machine (the tests of a time-out
// hold the reply and pass their own).
const std::chrono::milliseconds kClientTimeout = velkor_http::ClientOptions{}.request_timeout;

// Bytes counting up from `first`, wrapping modulo 256: filled<32>(1) gives 1 to 32, and
// filled<64>(200) gives 200 to 255 followed by 0 to 7; distinct starting values give the tests
// distinct keys, hashes and signatures.
template <size_t N>
std::array<uint8_t, N> filled(uint8_t first) {
    std::array<uint8_t, N> bytes;
    // The cast keeps the sum inside a byte, which is what makes the wrap-around above.
    for (size_t i = 0; i < N; ++i) bytes[i] = static_cast<uint8_t>(first + i);
    return bytes;
}

// The fixed key most cases query; its display text is spliced into the expected request bodies and
// error texts.
const Pubkey kKey(filled<32>(1));
const std::string kKeyText = kKey.display();

// Every test in this file uses fill 1, so each one signs with the same payer.
Keypair keypair(uint8_t fill) { return velkor_test::seed_keypair(fill); }

// One system transfer of 5 lamports from the payer to the key filled from 90, signed by the payer
// over `blockhash`; its first signature is the one the node must echo back from "sendTransaction".
Transaction transfer_transaction(const Keypair& payer, const Hash& blockhash) {
    const std::vector<zelora_instruction::Instruction> ixs = {
        zelora_program::system_instruction::transfer(payer.pubkey(), Pubkey(filled<32>(90)), 5)};
    // The payer is both the only signer and the message's fee payer.
    return Transaction({payer}, zelora_program::message::legacy::Message(ixs, payer.pubkey()), blockhash);
}

// A transaction whose first instruction advances a durable nonce.
Transaction nonce_transaction(const Keypair& payer, const Hash& blockhash) {
    // Built by hand rather than through a helper: a system-program instruction carrying
    // NonceAdvance data, which the durable-nonce test shows makes the client fetch the latest
    // blockhash before sending.
    zelora_instruction::Instruction advance;
    advance.program_id = zelora_program::system_program::ID;
    advance.accounts = {{Pubkey(filled<32>(60)), false, true}, {payer.pubkey(), true, false}};
    advance.data =
        zelora_program::system_instruction::serialize(zelora_program::system_instruction::NonceAdvance{});
    const std::vector<zelora_instruction::Instruction> ixs = {advance};
    return Transaction({payer}, zelora_program::message::legacy::Message(ixs, payer.pubkey()), blockhash);
}

// Adds quotes without escaping anything, which is enough for the base58 signature texts and plain
// words these tests pass in.
std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// Wraps a value in the context-and-value form of slot-bound replies; envelope("42") gives
// {"context":{"slot":5},"value":42}, the doubled braces being fmt escapes for single ones.
std::string envelope(const std::string& value) {
    return fmt::format(R"({{"context":{{"slot":5}},"value":{}}})", value);
}

// One "getSignatureStatuses" entry.
std::string status(std::optional<uint64_t> confirmations, std::string_view level = "",
                   std::string_view outcome = R"({"Ok":null})") {
    // For example status(1, "confirmed") gives
    // {"slot":9,"confirmations":1,"status":{"Ok":null},"confirmationStatus":"confirmed"}; a
    // missing count is written as null, which the status tests treat as rooted.
    std::string out = fmt::format(R"({{"slot":9,"confirmations":{},"status":{})",
                                  confirmations ? std::to_string(*confirmations) : "null", outcome);
    // An empty level leaves "confirmationStatus" out entirely, so the client must judge the level
    // from the confirmation count alone.
    if (!level.empty()) out += fmt::format(R"(,"confirmationStatus":"{}")", level);
    return out + "}";
}

// A one-entry status list inside the envelope; passing "null" gives [null], the node's answer for
// an unknown signature.
Reply statuses(const std::string& entry) { return Reply::result(envelope("[" + entry + "]")); }

// The exact text the HTTP sender must write; the id defaults to 0, which the tests expect of the
// first request a fresh client sends.
std::string body(std::string_view method, std::string_view params, uint64_t id = 0) {
    return fmt::format(R"({{"jsonrpc":"2.0","id":{},"method":"{}","params":{}}})", id, method, params);
}

// Carriage return followed by the ANSI erase-line sequence; every spinner redraw starts with it,
// and messages() strips it.
constexpr std::string_view kClearLine = "\r\x1b[2K";

// Fake time: every pause moves the clock on by its length and returns at once.
class FakeTime {
  public:
    // Advances the fake clock by the full duration and records it before completing, so a loop
    // that waits is never delayed in real time; it always reports true.
    velkor_runtime::Task<bool> sleep(velkor_runtime::Duration duration) {
        // The lock guards the clock and the list, which both the client's hooks and the test's
        // assertions touch.
        std::lock_guard lock(mutex_);
        now_ += duration;
        pauses_.push_back(duration);
        co_return true;
    }
    // Starts at the clock's zero point and moves only through sleep(), so elapsed time is exactly
    // the sum of the pauses taken.
    std::chrono::steady_clock::time_point now() {
        std::lock_guard lock(mutex_);
        return now_;
    }
    // Returns a copy, so the caller may inspect it after the lock is released.
    std::vector<velkor_runtime::Duration> pauses() {
        std::lock_guard lock(mutex_);
        return pauses_;
    }

  private:
    std::mutex mutex_;
    std::chrono::steady_clock::time_point now_{};
    std::vector<velkor_runtime::Duration> pauses_;
};

// A fake node, a client over an HTTP sender to it, fake time and a spinner that records its lines.
class Harness {
  public:
    // Defaults give the confirmed level, no initial confirmation time-out, the transport's own
    // HTTP time-out and this harness's fake node as the URL; a test passes another URL to reach a
    // closed port.
    explicit Harness(CommitmentConfig commitment = CommitmentConfig::confirmed(),
                     std::optional<std::chrono::milliseconds> initial_timeout = std::nullopt,
                     std::chrono::milliseconds http_timeout = kClientTimeout,
                     std::optional<std::string> url = std::nullopt)
        : runtime_(velkor_runtime::CurrentThreadRuntime::build().value()) {
        ConfirmHooks hooks;
        // The HTTP sender receives this same sleeper below, so any pause it takes also moves the
        // fake clock and is recorded among the pauses.
        hooks.sleeper = [this](velkor_runtime::Duration d) { return time.sleep(d); };
        hooks.clock = [this] { return time.now(); };
        // Each call counts one spinner, which lets a test prove that a failed send never started
        // one.
        hooks.progress_bar = [this] {
            ++spinners_made;
            // Every text the bar writes is recorded verbatim under the lock, including the final
            // cleared line or the line feed of an abandoned spinner.
            spinner::ProgressBar bar(spinner::DrawTarget{[this](std::string_view text) {
                                                             std::lock_guard lock(mutex_);
                                                             frames_.emplace_back(text);
                                                         },
                                                         [] { return size_t{200}; }});
            // With the template holding only the message, each frame is the clear sequence
            // followed by the bare message text, which is what messages() relies on.
            bar.set_style(spinner::ProgressStyle::with_template("{msg}").value());
            return bar;
        };
        client = std::make_unique<RpcClient>(
            std::make_unique<http_sender::HttpSender>(runtime_->executor(), url.value_or(node.url()),
                                                      http_timeout, hooks.sleeper),
            commitment, initial_timeout, std::move(hooks));
    }
    // Destroys the client, and with it its sender, before the runtime whose executor the sender
    // uses and before the node it talks to.
    ~Harness() { client.reset(); }

    template <class T>
    T run(velkor_runtime::Task<T> task) {
        // Blocks the calling thread until the coroutine finishes on the single-threaded runtime,
        // then hands back its value.
        return runtime_->block_on(std::move(task));
    }

    //! The messages the spinner showed, in order (the cleared line left out).
    std::vector<std::string> messages() {
        std::lock_guard lock(mutex_);
        std::vector<std::string> out;
        for (const std::string& frame : frames_) {
            // Frames that do not start with the clear sequence, such as the line feed written when
            // the spinner is abandoned, are not messages.
            if (!frame.starts_with(kClearLine)) continue;
            std::string text = frame.substr(kClearLine.size());
            // An empty text after the clear sequence is the line cleared on success, so it is
            // dropped here and checked through last_frame() instead.
            if (!text.empty()) out.push_back(text);
        }
        return out;
    }
    //! The last thing the spinner wrote: the cleared line after success, a line feed when abandoned.
    std::string last_frame() {
        std::lock_guard lock(mutex_);
        // An empty string means the spinner never drew anything.
        return frames_.empty() ? std::string() : frames_.back();
    }
    std::vector<std::string> methods() {
        std::vector<std::string> out;
        // Methods of every request the node received, in arrival order, so a test can check the
        // exact sequence of calls.
        for (const auto& request : node.requests()) out.push_back(request.method);
        return out;
    }
    // Parses the i-th received body and returns its "params"; at() and value() end the test when
    // that body is missing or does not parse.
    zelora_json::Value params(size_t i) { return zelora_json::parse(node.bodies().at(i)).value()["params"]; }

    FakeNode node;
    FakeTime time;
    int spinners_made = 0;

  private:
    std::mutex mutex_;
    std::vector<std::string> frames_;
    std::unique_ptr<velkor_runtime::CurrentThreadRuntime> runtime_;

  public:
    // Declared last, so it is constructed after the runtime and node it needs and destroyed before
    // them.
    std::unique_ptr<RpcClient> client;
};

// The decimal form of the largest 256-bit value, which max_u256() builds from 32 bytes of 0xff.
const std::string kMaxU256 = "115792089237316195423570985008687907853269984665640564039457584007913129639935";

// With every byte equal, the little-endian reading cannot change the result.
U256 max_u256() {
    std::array<uint8_t, 32> bytes;
    bytes.fill(0xff);
    return U256::from_le_bytes(bytes);
}

// Each case pairs one client method with a canned "result", a check of the value the method
// decoded, and the exact "params" text it must send; the cases pin down, among others, that
// get_health sends null params, that the client's confirmed level is added where no level is
// given, and that airdrop configs without a level carry "finalized".
TEST(RpcClient, sends_the_exact_request_body_of_every_method) {
    const Keypair payer = keypair(1);
    const Hash blockhash(filled<32>(40));
    const Transaction tx = transfer_transaction(payer, blockhash);
    const std::string tx_signature = tx.signatures.front().get_signature().display();
    const zelora_program::bls::bls_pubkey::BlsPubkey bls(filled<64>(3));
    const std::string ok_statuses = envelope("[" + status(std::nullopt, "finalized") + "]");

    struct Case {
        std::string name;
        std::string method;
        // Spliced unchanged into the reply, so it must already be valid JSON.
        std::string result;  // the reply's "result" JSON
        std::function<velkor_runtime::Task<bool>(const RpcClient&)> call;
        std::string params;
    };
    const std::vector<Case> cases = {
        {"get_health", "getHealth", R"("ok")",
         [](const RpcClient& c) -> velkor_runtime::Task<bool> {
             co_return (co_await c.get_health()).has_value();
         },
         "null"},
        {"get_epoch_info", "getEpochInfo",
         R"({"epoch":3,"slotIndex":1,"slotsInEpoch":32,"absoluteSlot":97,"blockHeight":90,"transactionCount":null})",
         [](const RpcClient& c) -> velkor_runtime::Task<bool> {
             co_return (co_await c.get_epoch_info()).has_value();
         },
         R"([{"commitment":"confirmed"}])"},
        {"get_balance", "getBalance", envelope("42"),
         [](const RpcClient& c) -> velkor_runtime::Task<bool> {
             co_return (co_await c.get_balance(kKey)).value_or(0) == 42;
         },
         fmt::format(R"(["{}",{{"commitment":"confirmed"}}])", kKeyText)},
        {"get_account", "getAccountInfo",
         envelope(R"({"lamports":7,"data":["AQID","base64"],"owner":"11111111111111111111111111111111",)"
                  R"("executable":false,"rentEpoch":0,"space":3})"),
         [](const RpcClient& c) -> velkor_runtime::Task<bool> {
             auto account = co_await c.get_account(kKey);
             co_return account && account->data == std::vector<uint8_t>{1, 2, 3} && account->lamports == 7;
         },
         fmt::format(
             R"(["{}",{{"encoding":"base64+zstd","dataSlice":null,"commitment":"confirmed","minContextSlot":null}}])",
             kKeyText)},
        {"request_airdrop", "requestAirdrop", quoted(tx_signature),
         [](const RpcClient& c) -> velkor_runtime::Task<bool> {
             co_return (co_await c.request_airdrop(kKey, 1000)).has_value();
         },
         fmt::format(R"(["{}",1000,{{"recentBlockhash":null,"commitment":"confirmed"}}])", kKeyText)},
        {"request_airdrop_with_config without commitment", "requestAirdrop", quoted(tx_signature),
         [](const RpcClient& c) -> velkor_runtime::Task<bool> {
             RpcRequestAirdropConfig config;
             config.recent_blockhash = "abc";
             // The largest 64-bit value, which must appear in the body as a bare JSON integer, not
             // as a string.
             co_return (co_await c.request_airdrop_with_config(kKey, 18446744073709551615ull, config))
                 .has_value();
         },
         fmt::format(R"(["{}",18446744073709551615,{{"recentBlockhash":"abc","commitment":"finalized"}}])",
                     kKeyText)},
        {"get_latest_blockhash_with_commitment", "getLatestBlockhash",
         envelope(fmt::format(R"({{"blockhash":"{}","lastValidBlockHeight":300}})", blockhash.display())),
         [](const RpcClient& c) -> velkor_runtime::Task<bool> {
             auto latest = co_await c.get_latest_blockhash_with_commitment(CommitmentConfig::finalized());
             co_return latest && latest->first == Hash(filled<32>(40)) && latest->second == 300;
         },
         R"([{"commitment":"finalized"}])"},
        {"is_blockhash_valid", "isBlockhashValid", envelope("true"),
         [](const RpcClient& c) -> velkor_runtime::Task<bool> {
             co_return (co_await c.is_blockhash_valid(Hash(filled<32>(40)), CommitmentConfig::processed()))
                 .value_or(false);
         },
         fmt::format(R"(["{}",{{"commitment":"processed"}}])", blockhash.display())},
        {"submit_cross_chain_deposit", "submitCrossChainDeposit", envelope(R"("Submitted")"),
         [](const RpcClient& c) -> velkor_runtime::Task<bool> {
             // Numbers of the cross-chain methods go out as decimal strings: chain 900 becomes
             // "900" and the amount one million becomes "1000000".
             auto r = co_await c.submit_cross_chain_deposit(900, "abc", kKey, "def", U256(1000000));
             co_return r.value_or(CrossChainResponse::CantProcess) == CrossChainResponse::Submitted;
         },
         fmt::format(R"(["900","abc","{}","def","1000000"])", kKeyText)},
        {"submit_cross_chain_deposit extremes", "submitCrossChainDeposit", envelope(R"("Submitted")"),
         [](const RpcClient& c) -> velkor_runtime::Task<bool> {
             // The largest 32-bit chain id and the largest U256 must come out as full decimal
             // strings, and empty strings pass through unchanged.
             co_return (co_await c.submit_cross_chain_deposit(4294967295u, "", kKey, "", max_u256()))
                 .has_value();
         },
         fmt::format(R"(["4294967295","","{}","","{}"])", kKeyText, kMaxU256)},
        {"submit_cross_chain_deposit zero", "submitCrossChainDeposit", envelope(R"("Submitted")"),
         [](const RpcClient& c) -> velkor_runtime::Task<bool> {
             co_return (co_await c.submit_cross_chain_deposit(0, "s", kKey, "m", U256(0))).has_value();
         },
         fmt::format(R"(["0","s","{}","m","0"])", kKeyText)},
        {"submit_cross_chain_complete_withdrawal", "submitCrossChainCompleteWithdrawal",
         envelope(R"("Duplicate")"),
         [](const RpcClient& c) -> velkor_runtime::Task<bool> {
             auto r = co_await c.submit_cross_chain_complete_withdrawal(900, "sig", kKey, "nonce", "mint");
             co_return r.value_or(CrossChainResponse::CantProcess) == CrossChainResponse::Duplicate;
         },
         fmt::format(R"(["900","sig","{}","nonce","mint"])", kKeyText)},
        {"get_cross_chain_withdrawal_signatures", "getCrossChainWithdrawalSignatures",
         envelope(R"({"bls_pubkeys":["a"],"bls_signatures":[],"bump":255})"),
         [](const RpcClient& c) -> velkor_runtime::Task<bool> {
             auto r = co_await c.get_cross_chain_withdrawal_signatures(kKey, 0);
             co_return r && r->bls_pubkeys == std::vector<std::string>{"a"} && r->bump == 255;
         },
         fmt::format(R"(["{}","0"])", kKeyText)},
        {"get_bls_merkle_root_signatures", "getBlsMerkleRootSignatures",
         envelope(R"({"merkle_root":"r","epoch":7,"bls_pubkeys":[],"bls_signatures":[],"bump":1})"),
         [](const RpcClient& c) -> velkor_runtime::Task<bool> {
             auto r = co_await c.get_bls_merkle_root_signatures(7);
             co_return r && r->epoch == 7 && r->merkle_root == "r";
         },
         R"(["7"])"},
        {"get_bls_merkle_proof", "getBlsMerkleProof",
         envelope(R"({"leaf_index":2,"proof_hashes":["h"],"epoch":7})"),
         [](const RpcClient& c) -> velkor_runtime::Task<bool> {
             auto r =
                 co_await c.get_bls_merkle_proof(zelora_program::bls::bls_pubkey::BlsPubkey(filled<64>(3)));
             co_return r && r->leaf_index == 2;
         },
         fmt::format(R"(["{}"])", bls.display())},
        {"get_signature_status_with_commitment", "getSignatureStatuses", ok_statuses,
         [tx_signature](const RpcClient& c) -> velkor_runtime::Task<bool> {
             auto r = co_await c.get_signature_status_with_commitment(
                 Signature::from_str(tx_signature).value(), CommitmentConfig::finalized());
             // A finalized status with no count is kept when finalized is asked for.
             co_return r && r->has_value();
         },
         fmt::format(R"([["{}"]])", tx_signature)},
        {"get_num_blocks_since_signature_confirmation", "getSignatureStatuses", ok_statuses,
         [tx_signature](const RpcClient& c) -> velkor_runtime::Task<bool> {
             auto r = co_await c.get_num_blocks_since_signature_confirmation(
                 Signature::from_str(tx_signature).value());
             // A null count with a finalized level reads as the full 32 confirmations.
             co_return r.value_or(0) == kFinalizedConfirmations;
         },
         fmt::format(R"([["{}"]])", tx_signature)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh harness per case means exactly one request, with id 0, reaches the node.
        Harness h;
        h.node.reply(c.method, Reply::result(c.result));
        EXPECT_TRUE(h.run(c.call(*h.client)));
        ASSERT_EQ(h.node.bodies().size(), 1u);
        // The comparison is textual, so key order, null fields and spacing all have to match.
        EXPECT_EQ(h.node.bodies()[0], body(c.method, c.params));
    }
}

// Even though the client runs at confirmed, a default config must yield base64 and finalized
// preflight; the test decodes the sent text and compares it with the transaction's own wire bytes.
TEST(RpcClient, send_transaction_writes_base64_and_finalized_preflight_whatever_the_client_level) {
    const Keypair payer = keypair(1);
    const Transaction tx = transfer_transaction(payer, Hash(filled<32>(40)));
    const Signature own = tx.signatures.front().get_signature();
    Harness h(CommitmentConfig::confirmed());
    h.node.reply("sendTransaction", Reply::result(quoted(own.display())));

    auto sent = h.run(h.client->send_transaction_with_config(tx, RpcSendTransactionConfig{}));
    ASSERT_TRUE(sent.has_value()) << sent.error().debug();
    EXPECT_EQ(*sent, own);

    const auto wire = tx.serialize().value();
    // Eight spare bytes over the expected size; sodium_base642bin returns 0 on success and writes
    // the decoded length into len, and the original variant is the standard padded alphabet.
    std::vector<uint8_t> decoded(wire.size() + 8);
    size_t len = 0;
    const std::string text = h.params(0)[0].get<std::string>();
    ASSERT_EQ(sodium_base642bin(decoded.data(), decoded.size(), text.data(), text.size(), nullptr, &len,
                                nullptr, sodium_base64_VARIANT_ORIGINAL),
              0);
    decoded.resize(len);
    EXPECT_EQ(decoded, wire);
    EXPECT_EQ(h.node.bodies()[0],
              body("sendTransaction",
                   fmt::format(R"(["{}",{{"skipPreflight":false,"preflightCommitment":"finalized",)"
                               R"("encoding":"base64","maxRetries":null,"minContextSlot":null}}])",
                               text)));
}

// Every setting of the config must reach the body, and base58 text must be the encoding of exactly
// the serialized bytes.
TEST(RpcClient, send_transaction_in_base58_sends_the_wire_bytes_and_the_given_settings) {
    const Keypair payer = keypair(1);
    const Transaction tx = transfer_transaction(payer, Hash(filled<32>(40)));
    Harness h;
    h.node.reply("sendTransaction", Reply::result(quoted(tx.signatures.front().get_signature().display())));
    RpcSendTransactionConfig config;
    config.skip_preflight = true;
    config.preflight_commitment = zelora_sdk::commitment_config::Commitment::Processed;
    config.encoding = UiTransactionEncoding::Base58;
    config.max_retries = 3;
    config.min_context_slot = 11;
    ASSERT_TRUE(h.run(h.client->send_transaction_with_config(tx, config)).has_value());
    EXPECT_EQ(h.node.bodies()[0],
              body("sendTransaction",
                   fmt::format(R"(["{}",{{"skipPreflight":true,"preflightCommitment":"processed",)"
                               R"("encoding":"base58","maxRetries":3,"minContextSlot":11}}])",
                               zelora_base58::encode(tx.serialize().value()))));
}

TEST(RpcClient, serialize_and_encode_refuses_other_encodings_and_unwritable_transactions) {
    const Keypair payer = keypair(1);
    const Transaction tx = transfer_transaction(payer, Hash(filled<32>(40)));
    Transaction oversized = tx;
    // 65536 signatures is one more than a 16-bit length prefix can hold, so serialization fails.
    oversized.signatures.resize(65536);

    struct Case {
        const Transaction* transaction;
        UiTransactionEncoding encoding;
        std::string text;
    };
    // The oversized transaction fails with the serialization text even when paired with binary
    // encoding, so serialization is attempted before the encoding is checked.
    const Case cases[] = {
        {&tx, UiTransactionEncoding::Binary,
         "Custom: unsupported encoding: binary. Supported encodings: base58, base64"},
        {&tx, UiTransactionEncoding::Json,
         "Custom: unsupported encoding: json. Supported encodings: base58, base64"},
        {&tx, UiTransactionEncoding::JsonParsed,
         "Custom: unsupported encoding: jsonParsed. Supported encodings: base58, base64"},
        {&oversized, UiTransactionEncoding::Base64, "Custom: Serialization failed: length larger than u16"},
        {&oversized, UiTransactionEncoding::Binary, "Custom: Serialization failed: length larger than u16"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Harness h;
        RpcSendTransactionConfig config;
        config.encoding = c.encoding;
        auto sent = h.run(h.client->send_transaction_with_config(*c.transaction, config));
        ASSERT_FALSE(sent.has_value());
        EXPECT_EQ(sent.error().display(), c.text);
        // No request on the error and no request at the node: both failures happen before anything
        // is sent.
        EXPECT_FALSE(sent.error().request().has_value());
        EXPECT_NE(sent.error().kind().get_if<ErrorKind::Custom>(), nullptr);
        EXPECT_EQ(h.node.request_count(), 0u);
    }
}

// Only a reply that is not a string passes through send() and so carries the request; a wrong,
// undecodable or short signature is judged afterwards and carries none.
TEST(RpcClient, send_transaction_checks_the_signature_the_node_returns) {
    const Keypair payer = keypair(1);
    const Transaction tx = transfer_transaction(payer, Hash(filled<32>(40)));
    const std::string own = tx.signatures.front().get_signature().display();
    const std::string other = Signature(filled<64>(200)).display();

    struct Case {
        std::string result;
        std::string display;
        std::optional<RpcRequest> request;
    };
    const Case cases[] = {
        {quoted(other),
         fmt::format("RPC request error: RPC node returned mismatched signature {}, expected {}", other, own),
         std::nullopt},
        {R"("0OIl")",
         "parse error: expected Base58 decode error: provided string contained invalid character '0' at byte "
         "0",
         std::nullopt},
        {quoted(zelora_base58::encode(std::vector<uint8_t>(63, 1))),
         "parse error: expected Invalid typed signature length", std::nullopt},
        {"7", "invalid type: integer `7`, expected a string", RpcRequest::SendTransaction},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        Harness h;
        h.node.reply("sendTransaction", Reply::result(c.result));
        auto sent = h.run(h.client->send_transaction_with_config(tx, RpcSendTransactionConfig{}));
        ASSERT_FALSE(sent.has_value());
        EXPECT_EQ(sent.error().display(), c.display);
        EXPECT_EQ(sent.error().request(), c.request);
    }
}

// A refused preflight logs its code and message at debug level; a "logs" array adds each entry
// numbered from 1 in a three-wide column, then a blank line, which appears even for an empty
// array, while data without "logs" or another code adds nothing.
TEST(RpcClient, refused_preflight_logs_the_code_message_and_numbered_lines) {
    const Keypair payer = keypair(1);
    const Transaction tx = transfer_transaction(payer, Hash(filled<32>(40)));
    struct Case {
        std::string error;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {R"({"code":-32002,"message":"Transaction simulation failed","data":{"logs":["a","b","c"]}})",
         {"debug -32002 Transaction simulation failed", "debug   1: a", "debug   2: b", "debug   3: c",
          "debug "}},
        {R"({"code":-32002,"message":"M","data":{"logs":[]}})", {"debug -32002 M", "debug "}},
        {R"({"code":-32002,"message":"M","data":{}})", {"debug -32002 M"}},
        {R"({"code":-32005,"message":"behind","data":{"numSlotsBehind":3}})", {"debug -32005 behind"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        Harness h;
        h.node.reply("sendTransaction", Reply::error(c.error));
        // Created after the reply is set and before the call, so it holds only the lines this send
        // writes.
        LogCapture capture(kLogTarget);
        auto sent = h.run(h.client->send_transaction_with_config(tx, RpcSendTransactionConfig{}));
        ASSERT_FALSE(sent.has_value());
        EXPECT_EQ(sent.error().request(), RpcRequest::SendTransaction);
        EXPECT_NE(sent.error().kind().get_if<RpcError>()->get_if<RpcError::RpcResponseError>(), nullptr);
        EXPECT_EQ(capture.lines(), c.lines);
    }
}

// A closed port yields an HTTP error that still carries the request, and no debug lines, since the
// logging above only follows an error answer from the node.
TEST(RpcClient, transport_failure_of_a_send_logs_nothing) {
    const Keypair payer = keypair(1);
    const Transaction tx = transfer_transaction(payer, Hash(filled<32>(40)));
    Harness h(CommitmentConfig::confirmed(), std::nullopt, 5s,
              fmt::format("http://127.0.0.1:{}/", velkor_fake_node::closed_port()));
    LogCapture capture(kLogTarget);
    auto sent = h.run(h.client->send_transaction_with_config(tx, RpcSendTransactionConfig{}));
    ASSERT_FALSE(sent.has_value());
    EXPECT_NE(sent.error().kind().get_if<zelora_rpc_client_api::client_error::HttpError>(), nullptr);
    EXPECT_EQ(sent.error().request(), RpcRequest::SendTransaction);
    EXPECT_TRUE(capture.lines().empty());
}

TEST(RpcClient, method_errors_carry_the_parts_texts_and_requests) {
    const std::string missing = fmt::format("AccountNotFound: pubkey={}", kKeyText);
    struct Case {
        std::string name;
        std::string method;
        Reply reply;
        std::function<velkor_runtime::Task<ClientResult<void>>(const RpcClient&)> call;
        std::string display;
        std::optional<RpcRequest> request;
    };
    // Turns any method's result into a void one while keeping its error, so a single Case type can
    // hold calls of every return type.
    auto drop = [](auto result) -> ClientResult<void> {
        if (!result) return std::unexpected(std::move(result.error()));
        return {};
    };
    using T = velkor_runtime::Task<ClientResult<void>>;
    // The cases fix the error mapping: every failure of get_account becomes the AccountNotFound
    // text without a request (a node error keeping its own text after a colon), every airdrop
    // failure becomes the rate-limit text, and reading failures of the other methods keep their
    // request.
    const std::vector<Case> cases = {
        {"health reply not text", "getHealth", Reply::result("1"),
         [](const RpcClient& c) -> T { co_return co_await c.get_health(); },
         "invalid type: integer `1`, expected a string", RpcRequest::GetHealth},
        {"health node error", "getHealth",
         Reply::error(R"({"code":-32005,"message":"Node is behind","data":{"numSlotsBehind":12}})"),
         [](const RpcClient& c) -> T { co_return co_await c.get_health(); },
         "RPC response error -32005: Node is behind; ", RpcRequest::GetHealth},
        {"negative balance", "getBalance", Reply::result(envelope("-1")),
         [drop](const RpcClient& c) -> T { co_return drop(co_await c.get_balance(kKey)); },
         "invalid value: integer `-1`, expected u64", RpcRequest::GetBalance},
        {"fractional balance", "getBalance", Reply::result(envelope("1.5")),
         [drop](const RpcClient& c) -> T { co_return drop(co_await c.get_balance(kKey)); },
         "invalid type: floating point `1.5`, expected u64", RpcRequest::GetBalance},
        {"unknown account", "getAccountInfo", Reply::result(envelope("null")),
         [drop](const RpcClient& c) -> T { co_return drop(co_await c.get_account(kKey)); }, missing,
         std::nullopt},
        {"account data in jsonParsed form", "getAccountInfo",
         Reply::result(
             envelope(R"({"lamports":7,"data":{"program":"spl-token","parsed":{},"space":3},)"
                      R"("owner":"11111111111111111111111111111111","executable":false,"rentEpoch":0})")),
         [drop](const RpcClient& c) -> T { co_return drop(co_await c.get_account_data(kKey)); }, missing,
         std::nullopt},
        // Nodes serve base58 only for data of at most 128 bytes; a longer text is not decoded at all
        // (decoding base58 takes time quadratic in its length: this one, 404 bytes of gzip, took 16 s).
        {"base58 account data longer than a small account's", "getAccountInfo",
         Reply::result(
             envelope(R"({"lamports":7,"data":[")" + std::string(250000, 'z') +
                      R"(","base58"],)"
                      R"("owner":"11111111111111111111111111111111","executable":false,"rentEpoch":0})"))
             .gzipped(),
         [drop](const RpcClient& c) -> T { co_return drop(co_await c.get_account(kKey)); }, missing,
         std::nullopt},
        {"account owner not a key", "getAccountInfo",
         Reply::result(
             envelope(R"({"lamports":7,"data":["","base64"],"owner":"0","executable":false,"rentEpoch":0})")),
         [drop](const RpcClient& c) -> T { co_return drop(co_await c.get_account(kKey)); }, missing,
         std::nullopt},
        {"account refused by the node", "getAccountInfo", Reply::error(R"({"code":-32000,"message":"boom"})"),
         [drop](const RpcClient& c) -> T { co_return drop(co_await c.get_account(kKey)); },
         missing + ": RPC response error -32000: boom; ", std::nullopt},
        {"account result null", "getAccountInfo", Reply::result("null"),
         [drop](const RpcClient& c) -> T {
             co_return drop(co_await c.get_account_with_commitment(kKey, CommitmentConfig::processed()));
         },
         missing, std::nullopt},
        {"account result not an envelope", "getAccountInfo", Reply::result("5"),
         [drop](const RpcClient& c) -> T { co_return drop(co_await c.get_account(kKey)); },
         "invalid type: integer `5`, expected struct Response", std::nullopt},
        {"airdrop answer not a signature", "requestAirdrop", Reply::result(R"("not-a-signature")"),
         [drop](const RpcClient& c) -> T { co_return drop(co_await c.request_airdrop(kKey, 1)); },
         "airdrop request failed. This can happen when the rate limit is reached.", std::nullopt},
        {"airdrop refused", "requestAirdrop", Reply::error(R"({"code":429,"message":"rate limited"})"),
         [drop](const RpcClient& c) -> T { co_return drop(co_await c.request_airdrop(kKey, 1)); },
         "airdrop request failed. This can happen when the rate limit is reached.", std::nullopt},
        {"blockhash of 31 bytes", "getLatestBlockhash",
         Reply::result(envelope(fmt::format(R"({{"blockhash":"{}","lastValidBlockHeight":1}})",
                                            zelora_base58::encode(std::vector<uint8_t>(31, 7))))),
         [drop](const RpcClient& c) -> T {
             co_return drop(co_await c.get_latest_blockhash_with_commitment(CommitmentConfig::confirmed()));
         },
         "parse error: expected Hash", RpcRequest::GetLatestBlockhash},
        {"cross-chain bare record", "getCrossChainWithdrawalSignatures",
         Reply::result(R"({"bls_pubkeys":[],"bls_signatures":[],"bump":1})"),
         [drop](const RpcClient& c) -> T {
             co_return drop(co_await c.get_cross_chain_withdrawal_signatures(kKey, 1));
         },
         "missing field `context`", RpcRequest::GetCrossChainWithdrawalSignatures},
        {"cross-chain value null", "getBlsMerkleProof", Reply::result(envelope("null")),
         [drop](const RpcClient& c) -> T {
             co_return drop(co_await c.get_bls_merkle_proof(zelora_program::bls::bls_pubkey::BlsPubkey{}));
         },
         "invalid type: null, expected struct BlsMerkleProofResponse", RpcRequest::GetBlsMerkleProof},
        {"cross-chain node error", "submitCrossChainDeposit",
         Reply::error(R"({"code":-32602,"message":"bad params"})"),
         [drop](const RpcClient& c)
             -> T { co_return drop(co_await c.submit_cross_chain_deposit(900, "a", kKey, "b", U256(1))); },
         "RPC response error -32602: bad params; ", RpcRequest::SubmitCrossChainDeposit},
        {"status list empty", "getSignatureStatuses", Reply::result(envelope("[]")),
         [drop](const RpcClient& c) -> T {
             co_return drop(
                 co_await c.get_signature_status_with_commitment(Signature{}, CommitmentConfig::processed()));
         },
         "RPC request error: getSignatureStatuses returned an empty status list",
         RpcRequest::GetSignatureStatuses},
        {"confirmation count of an unknown signature", "getSignatureStatuses",
         Reply::result(envelope("[null]")),
         [drop](const RpcClient& c)
             -> T { co_return drop(co_await c.get_num_blocks_since_signature_confirmation(Signature{})); },
         "Custom: signature not found", RpcRequest::GetSignatureStatuses},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.node.reply(c.method, c.reply);
        auto result = h.run(c.call(*h.client));
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().display(), c.display);
        EXPECT_EQ(result.error().request(), c.request);
        // Exactly the plain answer for a missing or undecodable account is marked with its address.
        EXPECT_EQ(result.error().missing_account(),
                  c.display == missing ? std::optional(kKey) : std::nullopt);
    }
}

// A small gzip reply can hold a huge text where a number belongs; the error quotes a part of it.
TEST(RpcClient, a_huge_text_in_a_number_field_gives_short_error_texts) {
    Harness h;
    // 8 << 20 is 8388608 bytes of 0x7f, small once gzipped; the client must not copy all of it
    // into the error text.
    h.node.reply("getBalance", Reply::result(envelope("\"" + std::string(8 << 20, '\x7f') + "\"")).gzipped());
    auto result = h.run(h.client->get_balance(kKey));
    ASSERT_FALSE(result.has_value());
    std::string escapes;
    // One escape per quoted byte, for the 256 bytes the error keeps.
    for (int i = 0; i < 256; ++i) escapes += "\\u{7f}";
    const std::string display =
        "invalid type: string \"" + escapes + "\" (first 256 of 8388608 bytes), expected u64";
    EXPECT_EQ(result.error().display(), display);
    // debug() nests the display text, quoted, inside the read error and names the request.
    EXPECT_EQ(result.error().debug(), "Error { request: Some(GetBalance), kind: Json(ReadError { message: " +
                                          zelora_debug::quoted(display) + " }) }");
}

TEST(RpcClient, airdrop_time_out_reads_as_the_rate_limit_text) {
    // A 200 ms HTTP time-out, so the held reply ends the call quickly.
    Harness h(CommitmentConfig::confirmed(), std::nullopt, 200ms);
    // The reply never comes: only the time-out ends the call.
    h.node.reply("requestAirdrop", Reply::result(R"("x")").held());
    auto result = h.run(h.client->request_airdrop(kKey, 1));
    ASSERT_FALSE(result.has_value());
    // The time-out is reported as the same user-facing rate-limit text as any other airdrop
    // failure, with no request.
    EXPECT_EQ(
        result.error().debug(),
        R"(Error { request: None, kind: RpcError(ForUser("airdrop request failed. This can happen when the rate limit is reached.")) })");
}

// get_account_with_commitment keeps the envelope, so the slot 77 is reported, and it writes
// exactly one trace line naming the key and the account.
TEST(RpcClient, account_reply_is_traced_and_the_envelope_kept) {
    Harness h;
    h.node.reply(
        "getAccountInfo",
        Reply::result(R"({"context":{"slot":77},"value":{"lamports":7,"data":["AQID","base64"],)"
                      R"("owner":"11111111111111111111111111111111","executable":true,"rentEpoch":4}})"));
    LogCapture capture(kLogTarget);
    auto response = h.run(h.client->get_account_with_commitment(kKey, CommitmentConfig::finalized()));
    ASSERT_TRUE(response.has_value());
    EXPECT_EQ(response->context.slot, 77u);
    ASSERT_TRUE(response->value.has_value());
    EXPECT_TRUE(response->value->executable);
    EXPECT_EQ(response->value->rent_epoch, 4u);
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_TRUE(capture.lines()[0].starts_with("trace Response account " + kKeyText +
                                               " Some(UiAccount { lamports: 7"))
        << capture.lines()[0];
}

// With a level in the entry, the level decides: processed with 5 confirmations is still not
// confirmed. Without one, the count decides: 0 and 1 are not confirmed but 2 is, and a null count
// is kept at every level, even finalized with a confirmed level. An unknown signature is no
// status, not an error.
TEST(RpcClient, status_is_kept_only_when_it_has_reached_the_level) {
    struct Case {
        std::string entry;
        CommitmentConfig commitment;
        bool kept;
    };
    const Case cases[] = {
        {status(0, "processed"), CommitmentConfig::processed(), true},
        {status(5, "processed"), CommitmentConfig::confirmed(), false},
        {status(1, "confirmed"), CommitmentConfig::confirmed(), true},
        {status(std::nullopt, "finalized"), CommitmentConfig::confirmed(), true},
        {status(1), CommitmentConfig::confirmed(), false},
        {status(0), CommitmentConfig::confirmed(), false},
        {status(2), CommitmentConfig::confirmed(), true},
        {status(std::nullopt), CommitmentConfig::confirmed(), true},
        {status(31, "confirmed"), CommitmentConfig::finalized(), false},
        {status(std::nullopt, "confirmed"), CommitmentConfig::finalized(), true},
        {"null", CommitmentConfig::processed(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry + " at " +
                     std::string(zelora_sdk::commitment_config::display(c.commitment.commitment)));
        Harness h;
        h.node.reply("getSignatureStatuses", statuses(c.entry));
        auto result = h.run(h.client->get_signature_status_with_commitment(Signature{}, c.commitment));
        ASSERT_TRUE(result.has_value()) << result.error().debug();
        EXPECT_EQ(result->has_value(), c.kept);
    }
}

// A kept status holds the transaction's own outcome, so a failed transaction is a successful query
// whose inner result is the error.
TEST(RpcClient, kept_status_gives_the_transactions_own_outcome) {
    Harness h;
    h.node.reply("getSignatureStatuses",
                 statuses(status(std::nullopt, "finalized", R"({"Err":"AccountInUse"})")));
    auto result =
        h.run(h.client->get_signature_status_with_commitment(Signature{}, CommitmentConfig::processed()));
    ASSERT_TRUE(result.has_value() && result->has_value());
    ASSERT_FALSE((*result)->has_value());
    EXPECT_EQ((*result)->error(), TransactionError(TransactionError::Kind::AccountInUse));
}

// --- confirmation ---

class Confirmation : public ::testing::Test {
  protected:
    const Keypair payer = keypair(1);
    const Hash blockhash{filled<32>(40)};
    const Transaction tx = transfer_transaction(payer, blockhash);
    const std::string sig = tx.signatures.front().get_signature().display();

    // The spinner line shown while waiting: confirmations so far out of those needed, then the
    // signature.
    std::string progress(uint64_t count, uint64_t desired) const {
        return fmt::format("[{}/{}] Finalizing transaction {}", count, desired, sig);
    }
    // Answers with the transaction's own signature so the send's signature check passes and
    // confirmation begins.
    void accept_send(Harness& h) const { h.node.reply("sendTransaction", Reply::result(quoted(sig))); }
};

// The four status replies are consumed in order: the first ends the wait for a first status and
// the other three are taken by the wait for the level, with one 500 ms pause between; the spinner
// shows 0 of 1, then 1 of 1, then the confirmed text and finally clears its line.
TEST_F(Confirmation, confirmed_level_waits_out_a_processed_status) {
    Harness h(CommitmentConfig::confirmed());
    accept_send(h);
    h.node.script("getSignatureStatuses",
                  {statuses(status(0, "processed")), statuses(status(0, "processed")),
                   statuses(status(0, "processed")), statuses(status(1, "confirmed"))});
    auto result = h.run(h.client->send_and_confirm_transaction_with_spinner(tx));
    ASSERT_TRUE(result.has_value()) << result.error().debug();
    EXPECT_EQ(result->display(), sig);
    EXPECT_EQ(h.messages(),
              (std::vector<std::string>{progress(0, 1), progress(1, 1), "Transaction confirmed"}));
    EXPECT_EQ(h.last_frame(), kClearLine);
    EXPECT_EQ(h.methods(),
              (std::vector<std::string>{"sendTransaction", "getSignatureStatuses", "getSignatureStatuses",
                                        "getSignatureStatuses", "getSignatureStatuses"}));
    EXPECT_EQ(h.time.pauses(), std::vector<velkor_runtime::Duration>{500ms});
    // The send carries the client's level as preflight commitment.
    EXPECT_EQ(h.params(0)[1]["preflightCommitment"], "confirmed");
    EXPECT_EQ(h.params(1), zelora_json::parse(fmt::format(R"([["{}"]])", sig)).value());
}

TEST_F(Confirmation, finalized_level_counts_to_32_from_the_nodes_confirmations) {
    Harness h(CommitmentConfig::confirmed());
    accept_send(h);
    h.node.script("getSignatureStatuses",
                  {
                      statuses(status(1, "confirmed")),             // first phase: it exists
                      statuses(status(1, "confirmed")),             // not finalized
                      statuses(status(5, "confirmed")),             // count 5
                      statuses(status(31, "confirmed")),            // not finalized
                      statuses(status(std::nullopt, "confirmed")),  // count: rooted, 32
                      statuses(status(31, "confirmed")),            // not finalized
                      Reply::result(envelope("[]")),                // count query fails: ignored
                      statuses(status(std::nullopt, "finalized")),
                  });
    RpcSendTransactionConfig config;
    auto result = h.run(h.client->send_and_confirm_transaction_with_spinner_and_config(
        tx, CommitmentConfig::finalized(), config));
    ASSERT_TRUE(result.has_value()) << result.error().debug();
    // The node's count of 5 shows as 6 of 32, its rooted status as 32 of 32, and the failed count
    // query changes nothing on the spinner.
    EXPECT_EQ(h.messages(), (std::vector<std::string>{progress(0, 32), progress(1, 32), progress(6, 32),
                                                      progress(32, 32), "Transaction confirmed"}));
    EXPECT_EQ(h.time.pauses().size(), 3u);
}

// Each round asks for the status and then checks the blockhash at processed level, pausing only
// while it is valid: valid, valid, then invalid gives three rounds and two pauses before the
// user-facing failure.
TEST_F(Confirmation, status_that_never_comes_fails_once_the_blockhash_is_invalid) {
    Harness h(CommitmentConfig::confirmed());
    accept_send(h);
    h.node.reply("getSignatureStatuses", statuses("null"));
    // The test relies on the two scripted answers being served before the standing false one.
    h.node.script("isBlockhashValid", {Reply::result(envelope("true")), Reply::result(envelope("true"))});
    h.node.reply("isBlockhashValid", Reply::result(envelope("false")));
    auto result = h.run(h.client->send_and_confirm_transaction_with_spinner(tx));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(
        result.error().debug(),
        R"(Error { request: None, kind: RpcError(ForUser("unable to confirm transaction. This can happen in situations such as transaction expiration and insufficient fee-payer funds")) })");
    EXPECT_EQ(h.time.pauses().size(), 2u);
    EXPECT_EQ(h.messages(), std::vector<std::string>{progress(0, 1)});
    // A line feed as last frame marks the spinner as abandoned rather than cleared.
    EXPECT_EQ(h.last_frame(), "\n");
    EXPECT_EQ(h.params(2),
              zelora_json::parse(fmt::format(R"(["{}",{{"commitment":"processed"}}])", blockhash.display()))
                  .value());
}

TEST_F(Confirmation, initial_time_out_keeps_polling_an_invalid_blockhash_until_it_passes) {
    // With an initial time-out set, an invalid blockhash does not end the first wait; only the
    // fake clock passing 1200 ms does.
    Harness h(CommitmentConfig::confirmed(), 1200ms);
    accept_send(h);
    h.node.reply("getSignatureStatuses", statuses("null"));
    h.node.reply("isBlockhashValid", Reply::result(envelope("false")));
    auto result = h.run(h.client->send_and_confirm_transaction_with_spinner(tx));
    ASSERT_FALSE(result.has_value());
    // 0, 500 and 1000 ms are inside the time-out; at 1500 ms the phase ends.
    EXPECT_EQ(h.time.pauses().size(), 3u);
}

TEST_F(Confirmation, first_status_with_a_transaction_error_fails_at_once) {
    Harness h(CommitmentConfig::confirmed());
    accept_send(h);
    h.node.reply(
        "getSignatureStatuses",
        statuses(status(0, "processed", R"({"Err":{"InstructionError":[0,"AccountAlreadyInitialized"]}})")));
    auto result = h.run(h.client->send_and_confirm_transaction_with_spinner(tx));
    ASSERT_FALSE(result.has_value());
    EXPECT_FALSE(result.error().request().has_value());
    EXPECT_NE(result.error().kind().get_if<TransactionError>(), nullptr);
    EXPECT_NE(result.error().debug().find("InstructionError(0, AccountAlreadyInitialized)"),
              std::string::npos);
    // Only the send and a single status query: the transaction error ends confirmation without any
    // pause or further query.
    EXPECT_EQ(h.node.request_count(), 2u);
}

TEST_F(Confirmation, level_not_reached_within_60_seconds_fails) {
    Harness h(CommitmentConfig::confirmed());
    accept_send(h);
    h.node.reply("getSignatureStatuses", statuses(status(0, "processed")));
    auto result = h.run(h.client->send_and_confirm_transaction_with_spinner(tx));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().display(),
              "transaction not finalized. This can happen when a transaction lands in an abandoned fork. "
              "Please retry.");
    EXPECT_FALSE(result.error().request().has_value());
    // 120 pauses of 500 ms make exactly the 60 s limit on reaching the level once a first status
    // exists.
    EXPECT_EQ(h.time.pauses().size(), 120u);
}

TEST_F(Confirmation, empty_status_list_fails_the_first_phase) {
    Harness h(CommitmentConfig::confirmed());
    accept_send(h);
    h.node.reply("getSignatureStatuses", Reply::result(envelope("[]")));
    auto result = h.run(h.client->send_and_confirm_transaction_with_spinner(tx));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().request(), RpcRequest::GetSignatureStatuses);
}

TEST_F(Confirmation, empty_status_list_fails_the_second_phase) {
    Harness h(CommitmentConfig::confirmed());
    accept_send(h);
    // The first reply ends the first wait and the empty list fails the second at once, before any
    // pause.
    h.node.script("getSignatureStatuses", {statuses(status(0, "processed")), Reply::result(envelope("[]"))});
    auto result = h.run(h.client->send_and_confirm_transaction_with_spinner(tx));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().request(), RpcRequest::GetSignatureStatuses);
    EXPECT_EQ(h.node.request_count(), 3u);
    EXPECT_TRUE(h.time.pauses().empty());
    EXPECT_EQ(h.last_frame(), "\n");
}

TEST_F(Confirmation, blockhash_validity_reply_that_does_not_read_fails) {
    Harness h(CommitmentConfig::confirmed());
    accept_send(h);
    h.node.reply("getSignatureStatuses", statuses("null"));
    // A string where a boolean belongs fails the read, and the error names isBlockhashValid.
    h.node.reply("isBlockhashValid", Reply::result(envelope(R"("yes")")));
    auto result = h.run(h.client->send_and_confirm_transaction_with_spinner(tx));
    ASSERT_FALSE(result.has_value());
    EXPECT_NE(result.error().kind().get_if<zelora_json::ReadError>(), nullptr);
    EXPECT_EQ(result.error().request(), RpcRequest::IsBlockhashValid);
}

TEST_F(Confirmation, send_failure_shows_no_spinner) {
    Harness h(CommitmentConfig::confirmed());
    h.node.reply("sendTransaction",
                 Reply::error(R"({"code":-32002,"message":"Transaction simulation failed"})"));
    auto result = h.run(h.client->send_and_confirm_transaction_with_spinner(tx));
    ASSERT_FALSE(result.has_value());
    // The spinner is made only after the send succeeds.
    EXPECT_EQ(h.spinners_made, 0);
    EXPECT_EQ(h.node.request_count(), 1u);
}

// For a durable-nonce transaction the client first fetches the latest blockhash at processed level
// and checks that one for validity instead of the transaction's own.
TEST_F(Confirmation, durable_nonce_transaction_watches_the_latest_processed_blockhash) {
    const Transaction nonce_tx = nonce_transaction(payer, blockhash);
    const std::string nonce_sig = nonce_tx.signatures.front().get_signature().display();
    const Hash latest(filled<32>(120));
    Harness h(CommitmentConfig::confirmed());
    h.node.reply("getLatestBlockhash",
                 Reply::result(envelope(
                     fmt::format(R"({{"blockhash":"{}","lastValidBlockHeight":9}})", latest.display()))));
    h.node.reply("sendTransaction", Reply::result(quoted(nonce_sig)));
    h.node.script("getSignatureStatuses", {statuses("null")});
    // After the single scripted null, every status answer is confirmed with two confirmations.
    h.node.reply("getSignatureStatuses", statuses(status(2, "confirmed")));
    h.node.reply("isBlockhashValid", Reply::result(envelope("true")));
    auto result = h.run(h.client->send_and_confirm_transaction_with_spinner(nonce_tx));
    ASSERT_TRUE(result.has_value()) << result.error().debug();
    EXPECT_EQ(h.methods(),
              (std::vector<std::string>{"getLatestBlockhash", "sendTransaction", "getSignatureStatuses",
                                        "isBlockhashValid", "getSignatureStatuses", "getSignatureStatuses"}));
    EXPECT_EQ(h.params(0), zelora_json::parse(R"([{"commitment":"processed"}])").value());
    // The validity check carries the fetched hash filled from 120, not the transaction's blockhash
    // filled from 40.
    EXPECT_EQ(h.params(3)[0], latest.display());
}

}  // namespace
}  // namespace zelora_rpc_client::nonblocking::rpc_client

namespace zelora_rpc_client::nonblocking::rpc_client {
namespace {

using RpcClientDeathTest = ::testing::Test;

TEST_F(RpcClientDeathTest, send_with_params_neither_array_nor_null_stops_before_sending) {
    Harness h;
    h.node.reply("getHealth", velkor_fake_node::Reply::result(R"("ok")"));
    // Params that are a JSON string break the assertion in send(); the pattern escapes the
    // parentheses and bars of its message.
    EXPECT_DEATH((void)h.run(h.client->send<std::string>(
                     zelora_rpc_client_api::request::RpcRequest::GetHealth, zelora_json::Value("ok"))),
                 "assertion failed: params.is_array\\(\\) \\|\\| params.is_null\\(\\)");
    // The test expects the node to have received nothing, the assertion coming before the
    // transport is called.
    EXPECT_EQ(h.node.request_count(), 0u);
}

}  // namespace
}  // namespace zelora_rpc_client::nonblocking::rpc_client
