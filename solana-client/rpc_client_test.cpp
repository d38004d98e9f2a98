#include "solana-client/rpc_client.hpp"

#include <gtest/gtest.h>
#include <zstd.h>

#include <string>
#include <vector>

#include "sdk/base64/base64.hpp"
#include "solana-client/instructions/instructions.hpp"
#include "tests/localnet/fake-node/log_capture.hpp"
#include "tests/localnet/fake-node/testing.hpp"
#include "tests/support/hex.hpp"

namespace velkor_solana {
namespace {

using namespace std::chrono_literals;
using velkor_fake_node::FakeNode;
using velkor_fake_node::Reply;
using velkor_runtime::Duration;
using velkor_runtime::Task;

const bool kProxiesCleared = velkor_fake_node::clear_proxy_variables();

const Pubkey kKey = Pubkey::from_str("D1tvCo9bkB8MruQLAT9LJaxfPHc9MuMsyQJN25cyNtz1").value();
const Pubkey kOther = Pubkey::from_str("A3u4MKU1CLU4dfyW95XF9EjHmwYWokXHZzLzcafXpAow").value();
const std::string kBlockhash = "5ispC4XyBnvDCayspoxux9jZQUahmbMCcaTtWYwQ1Fkk";
const std::string kContext = R"({"context":{"slot":341,"apiVersion":"2.1.6"},"value":)";

Keypair payer() {
    // The seed and public key of D1tvCo9bkB8MruQLAT9LJaxfPHc9MuMsyQJN25cyNtz1 (tests/data/transaction.json).
    std::vector<uint8_t> bytes =
        velkor_test::from_hex("68514f3576d450d69efe4e5782603d2dd1cf0222bf823affba9716856d0327d6");
    const auto pubkey = kKey.to_bytes();
    bytes.insert(bytes.end(), pubkey.begin(), pubkey.end());
    return Keypair::from_bytes(bytes).value();
}

// Records each pause and how many requests the node had had by then.
Task<bool> record_pause(std::vector<Duration>* pauses, std::vector<size_t>* requests, const FakeNode* node,
                        Duration duration) {
    pauses->push_back(duration);
    requests->push_back(node->request_count());
    co_return true;
}

class RpcClientTest : public velkor_fake_node::FakeNodeTest {
  protected:
    RpcClient client(RpcClientOptions options = {}, std::string url = "") {
        ConfirmOptions confirm;
        confirm.max_polls = 6;
        confirm.blockhash_check_every = 3;
        confirm.sleeper = [this](Duration d) {
            return record_pause(&pauses_, &requests_at_pause_, &node_, d);
        };
        auto built =
            RpcClient::build(runtime_->executor(), url.empty() ? node_.url() : url, options, confirm);
        EXPECT_TRUE(built.has_value());
        return std::move(*built);
    }

    Transaction transfer() const {
        const Instruction ixs[] = {system_transfer(kKey, kOther, 1000000)};
        return Transaction::new_signed_with_payer(ixs, kKey, {&keypair_}, Hash::from_str(kBlockhash).value());
    }

    std::string body(size_t i) const { return node_.bodies().at(i); }

    std::vector<Duration> pauses_;
    std::vector<size_t> requests_at_pause_;
    Keypair keypair_ = payer();
};

TEST_F(RpcClientTest, get_health_sends_null_params_and_takes_any_string) {
    node_.reply("getHealth", Reply::result(R"("ok")"));
    const auto c = client();
    EXPECT_TRUE(run(c.get_health()).has_value());
    EXPECT_EQ(body(0), R"({"jsonrpc":"2.0","id":1,"method":"getHealth","params":null})");

    node_.reply(
        "getHealth",
        Reply::error(R"({"code":-32005,"message":"Node is unhealthy","data":{"numSlotsBehind":42}})"));
    const auto unhealthy = run(c.get_health());
    ASSERT_FALSE(unhealthy.has_value());
    EXPECT_EQ(unhealthy.error().kind(), ClientError::Kind::Rpc);
    EXPECT_EQ(unhealthy.error().display(), "RPC response error -32005: Node is unhealthy");
    EXPECT_EQ(unhealthy.error().request(), "getHealth");
    EXPECT_EQ(unhealthy.error().rpc_error()->code, -32005);
    EXPECT_EQ(body(1), R"({"jsonrpc":"2.0","id":2,"method":"getHealth","params":null})");
}

TEST_F(RpcClientTest, get_balance_at_the_default_commitment) {
    node_.reply("getBalance", Reply::result(kContext + "18446744073709551615}"));
    const auto balance = run(client().get_balance(kKey));
    ASSERT_TRUE(balance.has_value()) << balance.error().display();
    EXPECT_EQ(*balance, 18446744073709551615u);
    EXPECT_EQ(
        body(0),
        R"({"jsonrpc":"2.0","id":1,"method":"getBalance","params":["D1tvCo9bkB8MruQLAT9LJaxfPHc9MuMsyQJN25cyNtz1",{"commitment":"finalized"}]})");
}

TEST_F(RpcClientTest, get_latest_blockhash_at_client_and_given_commitment) {
    node_.reply("getLatestBlockhash", Reply::result(kContext + R"({"blockhash":")" + kBlockhash +
                                                    R"(","lastValidBlockHeight":3090}})"));
    const auto c = client({.commitment = Commitment::Confirmed});
    const auto latest = run(c.get_latest_blockhash());
    ASSERT_TRUE(latest.has_value()) << latest.error().display();
    EXPECT_EQ(latest->blockhash.display(), kBlockhash);
    EXPECT_EQ(latest->last_valid_block_height, 3090u);
    ASSERT_TRUE(run(c.get_latest_blockhash_with_commitment(Commitment::Processed)).has_value());
    EXPECT_EQ(
        body(0),
        R"({"jsonrpc":"2.0","id":1,"method":"getLatestBlockhash","params":[{"commitment":"confirmed"}]})");
    EXPECT_EQ(
        body(1),
        R"({"jsonrpc":"2.0","id":2,"method":"getLatestBlockhash","params":[{"commitment":"processed"}]})");
}

TEST_F(RpcClientTest, replies_that_do_not_read_are_reply_errors) {
    struct Case {
        Reply reply;
        std::string detail;
    };
    const std::vector<Case> cases = {
        {Reply::result(kContext + R"({"blockhash":"0OIl","lastValidBlockHeight":1}})"),
         "invalid value: string \"0OIl\", expected a base58 blockhash of 32 bytes"},
        {Reply::result(kContext + R"({"blockhash":")" + kBlockhash + R"("}})"),
         "missing field `lastValidBlockHeight`"},
        {Reply::result(R"({"value":{}})"), "missing field `context`"},
        {Reply::result("null"), "invalid type: null, expected struct Response"},
        {Reply::raw(200, R"({"jsonrpc":"2.0","id":1})"), "missing field `result`"},
        {Reply::raw(200, "<html>"), "not JSON: "},
        {Reply::error(R"({"message":"no code"})"), R"(malformed error object {"message":"no code"})"},
        {Reply::error(R"({"message":")" + std::string(1000, 'x') + R"("})"),
         R"(malformed error object {"message":")" + std::string(244, 'x') + " (first 256 of 1014 bytes)"},
    };
    for (const auto& c : cases) {
        node_.script("getLatestBlockhash", {c.reply});
        const auto latest = run(client().get_latest_blockhash());
        ASSERT_FALSE(latest.has_value());
        EXPECT_EQ(latest.error().kind(), ClientError::Kind::Reply);
        const std::string prefix =
            "invalid reply to getLatestBlockhash from " + node_.url() + ": " + c.detail;
        EXPECT_EQ(latest.error().display().substr(0, prefix.size()), prefix);
    }
}

TEST_F(RpcClientTest, http_errors_name_the_redacted_url) {
    // A call that runs out of 429 retries reads the last answer like any other.
    std::vector<Reply> replies{Reply::raw(500, "upstream down")};
    replies.insert(
        replies.end(), 6,
        Reply::raw(429, R"({"jsonrpc":"2.0","error":{"code":429,"message":"Too many requests"},"id":1})"));
    node_.script("getBalance", std::move(replies));
    const std::string url = node_.url() + "?api-key=secret";
    const auto c = client({}, url);
    const auto down = run(c.get_balance(kKey));
    ASSERT_FALSE(down.has_value());
    EXPECT_EQ(down.error().kind(), ClientError::Kind::Http);
    EXPECT_EQ(down.error().display(),
              "HTTP status server error (500 Internal Server Error) for url (" + node_.url() + "?***)");
    const auto limited = run(c.get_balance(kKey));
    ASSERT_FALSE(limited.has_value());
    EXPECT_EQ(limited.error().display(), "RPC response error 429: Too many requests");
    EXPECT_EQ(pauses_, std::vector<Duration>(5, 500ms));

    node_.reply("getBalance", Reply::result(R"("x")"));
    const auto bad = run(c.get_balance(kKey));
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().display().find("secret"), std::string::npos) << bad.error().display();
    EXPECT_NE(bad.error().display().find("?***"), std::string::npos) << bad.error().display();
}

const std::string kBalanceReply = kContext + "7}";

TEST_F(RpcClientTest, a_429_is_retried_once_with_the_same_request_after_500ms) {
    velkor_fake_node::LogCapture log(kLogTarget);
    node_.script("getBalance", {Reply::too_many_requests(), Reply::result(kBalanceReply)});
    const auto balance = run(client().get_balance(kKey));
    ASSERT_TRUE(balance.has_value()) << balance.error().display();
    EXPECT_EQ(*balance, 7u);
    EXPECT_EQ(pauses_, std::vector<Duration>{500ms});
    const std::string sent =
        R"({"jsonrpc":"2.0","id":1,"method":"getBalance","params":["D1tvCo9bkB8MruQLAT9LJaxfPHc9MuMsyQJN25cyNtz1",{"commitment":"finalized"}]})";
    EXPECT_EQ(node_.bodies(), std::vector<std::string>(2, sent));
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{"debug Too many requests: server responded with Response { url: \"" +
                                       node_.url() +
                                       "\", status: 429, headers: {} }, 4 retries left, pausing for 500ms"});
}

TEST_F(RpcClientTest, a_429_pauses_for_a_retry_after_below_120_seconds_only) {
    struct Case {
        std::string retry_after;
        Duration pause;
    };
    const std::vector<Case> cases = {
        {"3", 3s},      {"119", 119s},    {"+3", 3s},     {"0", 0s},
        {"120", 500ms}, {"86400", 500ms}, {"3.5", 500ms}, {"Wed, 21 Oct 2015 07:28:00 GMT", 500ms}};
    const auto c = client();
    for (const Case& row : cases) {
        node_.script("getBalance", {Reply::too_many_requests(row.retry_after), Reply::result(kBalanceReply)});
        const auto balance = run(c.get_balance(kKey));
        ASSERT_TRUE(balance.has_value()) << row.retry_after << ": " << balance.error().display();
    }
    std::vector<Duration> expected;
    for (const Case& row : cases) expected.push_back(row.pause);
    EXPECT_EQ(pauses_, expected);
    EXPECT_EQ(node_.request_count(), 2 * cases.size());
}

TEST_F(RpcClientTest, six_429s_end_the_call_after_five_retries) {
    velkor_fake_node::LogCapture log(kLogTarget);
    node_.script("getBalance", std::vector<Reply>(6, Reply::too_many_requests().with_header(
                                                         "Set-Cookie", "session=secret")));
    node_.reply("getBalance", Reply::result(kBalanceReply));
    const std::string url =
        "http://user:secret@127.0.0.1:" + std::to_string(node_.port()) + "/?api-key=secret";
    const auto balance = run(client({}, url).get_balance(kKey));
    ASSERT_FALSE(balance.has_value());
    EXPECT_EQ(balance.error().kind(), ClientError::Kind::Http);
    const std::string shown = "http://***@127.0.0.1:" + std::to_string(node_.port()) + "/?***";
    EXPECT_EQ(balance.error().display(),
              "HTTP status client error (429 Too Many Requests) for url (" + shown + ")");
    EXPECT_EQ(node_.request_count(), 6u);
    EXPECT_EQ(pauses_, std::vector<Duration>(5, 500ms));
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 5u);
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i], "debug Too many requests: server responded with Response { url: \"" + shown +
                                "\", status: 429, headers: {} }, " + std::to_string(4 - i) +
                                " retries left, pausing for 500ms");
    }
}

TEST_F(RpcClientTest, other_answers_are_not_retried) {
    struct Case {
        Reply reply;
        std::string display;
    };
    const std::vector<Case> cases = {
        {Reply::raw(500, "no").with_header("Retry-After", "1"),
         "HTTP status server error (500 Internal Server Error) for url (" + node_.url() + ")"},
        {Reply::raw(503, "no").with_header("Retry-After", "1"),
         "HTTP status server error (503 Service Unavailable) for url (" + node_.url() + ")"},
        {Reply::raw(404, "no"), "HTTP status client error (404 Not Found) for url (" + node_.url() + ")"},
        // A JSON-RPC error with the code 429 under status 200 is the node's answer, not a rate limit.
        {Reply::error(R"({"code":429,"message":"Too many requests"})"),
         "RPC response error 429: Too many requests"},
    };
    const auto c = client();
    for (const Case& row : cases) {
        node_.script("getBalance", {row.reply});
        node_.reply("getBalance", Reply::result(kBalanceReply));
        const auto balance = run(c.get_balance(kKey));
        ASSERT_FALSE(balance.has_value()) << row.display;
        EXPECT_EQ(balance.error().display(), row.display);
    }
    EXPECT_EQ(node_.request_count(), cases.size());
    EXPECT_TRUE(pauses_.empty());
}

TEST_F(RpcClientTest, a_cancelled_rate_limit_pause_ends_the_call) {
    node_.script("getBalance", {Reply::too_many_requests(), Reply::result(kBalanceReply)});
    ConfirmOptions confirm;
    confirm.sleeper = [](Duration) -> Task<bool> { co_return false; };
    auto built = RpcClient::build(runtime_->executor(), node_.url(), {}, confirm);
    ASSERT_TRUE(built.has_value());
    const auto balance = run(built->get_balance(kKey));
    ASSERT_FALSE(balance.has_value());
    EXPECT_EQ(balance.error().kind(), ClientError::Kind::Http);
    EXPECT_EQ(balance.error().http_error()->kind(), velkor_http::ErrorKind::cancelled);
    EXPECT_EQ(node_.request_count(), 1u);
}

TEST_F(RpcClientTest, unreachable_node_is_an_http_error) {
    std::string url;
    {
        FakeNode gone;
        url = gone.url();
    }
    const auto health = run(client({}, url).get_health());
    ASSERT_FALSE(health.has_value());
    EXPECT_EQ(health.error().kind(), ClientError::Kind::Http);
    EXPECT_EQ(health.error().http_error()->kind(), velkor_http::ErrorKind::connect);
    EXPECT_NE(health.error().display().find(url), std::string::npos) << health.error().display();
}

TEST_F(RpcClientTest, send_transaction_writes_the_configuration_and_base64_wire) {
    const Transaction tx = transfer();
    node_.reply("sendTransaction", Reply::result("\"" + tx.signature().display() + "\""));
    SendTransactionConfig config;
    config.skip_preflight = true;
    config.preflight_commitment = Commitment::Processed;
    const auto sent = run(client().send_transaction_with_config(tx, config));
    ASSERT_TRUE(sent.has_value()) << sent.error().display();
    EXPECT_EQ(*sent, tx.signature());
    EXPECT_EQ(body(0),
              R"({"jsonrpc":"2.0","id":1,"method":"sendTransaction","params":[")" +
                  zelora_base64::encode(tx.serialize()) +
                  R"(",{"skipPreflight":true,"preflightCommitment":"processed","encoding":"base64"}]})");

    config = {};
    config.encoding = TransactionEncoding::Base58;
    config.max_retries = 0;
    config.min_context_slot = 77;
    ASSERT_TRUE(run(client().send_transaction_with_config(tx, config)).has_value());
    EXPECT_EQ(body(1),
              R"({"jsonrpc":"2.0","id":1,"method":"sendTransaction","params":[")" +
                  zelora_base58::encode(tx.serialize()) +
                  R"(",{"skipPreflight":false,"encoding":"base58","maxRetries":0,"minContextSlot":77}]})");
}

TEST_F(RpcClientTest, send_transaction_refuses_another_signature) {
    const Transaction tx = transfer();
    const std::string other = Signature(std::array<uint8_t, 64>{1, 2, 3}).display();
    node_.reply("sendTransaction", Reply::result("\"" + other + "\""));
    const auto sent = run(client().send_transaction_with_config(tx, {}));
    ASSERT_FALSE(sent.has_value());
    EXPECT_EQ(sent.error().kind(), ClientError::Kind::SignatureMismatch);
    EXPECT_EQ(sent.error().display(),
              "node returned signature " + other + " for transaction " + tx.signature().display());
}

TEST_F(RpcClientTest, failed_preflight_carries_the_transaction_error_and_logs) {
    node_.reply(
        "sendTransaction",
        Reply::error(
            R"({"code":-32002,"message":"Transaction simulation failed: Error processing Instruction 0: custom program error: 0x1","data":{"accounts":null,"err":{"InstructionError":[0,{"Custom":1}]},"logs":["Program 11111111111111111111111111111111 invoke [1]","Transfer: insufficient lamports 5, need 1000000","Program 11111111111111111111111111111111 failed: custom program error: 0x1"],"unitsConsumed":150}})"));
    const auto sent = run(client().send_transaction_with_config(transfer(), {}));
    ASSERT_FALSE(sent.has_value());
    const ClientError& error = sent.error();
    EXPECT_EQ(error.kind(), ClientError::Kind::Rpc);
    EXPECT_EQ(error.display(),
              "RPC response error -32002: Transaction simulation failed: Error processing Instruction 0: "
              "custom program "
              "error: 0x1; 3 log messages, last: Program 11111111111111111111111111111111 failed: custom "
              "program error: "
              "0x1");
    ASSERT_NE(error.transaction_failure(), nullptr);
    EXPECT_EQ(error.transaction_failure()->debug(), "InstructionError(0, Custom(1))");
    EXPECT_EQ(error.rpc_error()->simulation_logs.size(), 3u);
}

TEST_F(RpcClientTest, signature_statuses_read_each_entry) {
    const auto a = transfer().signature();
    const Signature b;
    node_.reply(
        "getSignatureStatuses",
        Reply::result(
            kContext +
            R"([null,{"slot":72,"confirmations":null,"status":{"Err":"AccountInUse"},"err":"AccountInUse","confirmationStatus":"finalized"}]})"));
    const auto statuses = run(client().get_signature_statuses({a, b}));
    ASSERT_TRUE(statuses.has_value()) << statuses.error().display();
    ASSERT_EQ(statuses->size(), 2u);
    EXPECT_FALSE((*statuses)[0].has_value());
    ASSERT_TRUE((*statuses)[1].has_value());
    EXPECT_EQ((*statuses)[1]->slot, 72u);
    EXPECT_EQ((*statuses)[1]->confirmation_status, Commitment::Finalized);
    EXPECT_EQ((*statuses)[1]->err->display(), "Account in use");
    EXPECT_EQ(body(0), R"({"jsonrpc":"2.0","id":1,"method":"getSignatureStatuses","params":[[")" +
                           a.display() +
                           R"(","1111111111111111111111111111111111111111111111111111111111111111"]]})");

    node_.reply("getSignatureStatuses", Reply::result(kContext + "[null]}"));
    const auto short_reply = run(client().get_signature_statuses({a, b}));
    ASSERT_FALSE(short_reply.has_value());
    EXPECT_NE(short_reply.error().display().find("1 statuses for 2 signatures"), std::string::npos);
}

TEST_F(RpcClientTest, status_commitment_rules) {
    struct Case {
        std::string status;
        Commitment at;
        SignatureState state;
    };
    const std::vector<Case> cases = {
        {"null", Commitment::Processed, SignatureState::Pending},
        {R"({"slot":1,"confirmations":0,"err":null,"confirmationStatus":"processed"})", Commitment::Confirmed,
         SignatureState::Pending},
        {R"({"slot":1,"confirmations":0,"err":null,"confirmationStatus":"processed"})", Commitment::Processed,
         SignatureState::Succeeded},
        {R"({"slot":1,"confirmations":3,"err":null,"confirmationStatus":"confirmed"})", Commitment::Confirmed,
         SignatureState::Succeeded},
        {R"({"slot":1,"confirmations":3,"err":null,"confirmationStatus":"confirmed"})", Commitment::Finalized,
         SignatureState::Pending},
        {R"({"slot":1,"confirmations":null,"err":{"InstructionError":[1,"InvalidAccountData"]},"confirmationStatus":"finalized"})",
         Commitment::Confirmed, SignatureState::Failed},
        // Without "confirmationStatus": rooted when "confirmations" is null, else processed.
        {R"({"slot":1,"confirmations":null,"err":null})", Commitment::Finalized, SignatureState::Succeeded},
        {R"({"slot":1,"confirmations":5,"err":null})", Commitment::Confirmed, SignatureState::Pending},
    };
    for (const auto& c : cases) {
        node_.script("getSignatureStatuses", {Reply::result(kContext + "[" + c.status + "]}")});
        const auto outcome = run(client().get_signature_status_with_commitment(Signature{}, c.at));
        ASSERT_TRUE(outcome.has_value()) << outcome.error().display();
        EXPECT_EQ(outcome->state, c.state) << c.status;
        EXPECT_EQ(outcome->failure.has_value(), c.state == SignatureState::Failed);
    }
}

TEST_F(RpcClientTest, unknown_transaction_errors_keep_their_json) {
    node_.reply(
        "getSignatureStatuses",
        Reply::result(
            kContext +
            R"([{"slot":1,"confirmations":null,"err":{"CommitCancelled":7},"confirmationStatus":"finalized"}]})"));
    const auto outcome =
        run(client().get_signature_status_with_commitment(Signature{}, Commitment::Confirmed));
    ASSERT_TRUE(outcome.has_value()) << outcome.error().display();
    EXPECT_EQ(outcome->state, SignatureState::Failed);
    EXPECT_EQ(outcome->failure->display(), R"(transaction error {"CommitCancelled":7})");
    EXPECT_EQ(outcome->failure->debug(), R"({"CommitCancelled":7})");

    // A long one is kept whole and shown in part.
    const auto failure =
        TransactionFailure::from_json(zelora_json::Value{{"Unknown", std::string(1000, 'u')}});
    EXPECT_EQ(failure.json.size(), 1014u);
    const std::string shown = R"({"Unknown":")" + std::string(244, 'u') + " (first 256 of 1014 bytes)";
    EXPECT_EQ(failure.display(), "transaction error " + shown);
    EXPECT_EQ(failure.debug(), shown);
}

std::string zstd(const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> out(ZSTD_compressBound(bytes.size()));
    out.resize(ZSTD_compress(out.data(), out.size(), bytes.data(), bytes.size(), 3));
    return zelora_base64::encode(out);
}

TEST_F(RpcClientTest, get_account_decodes_its_data) {
    std::vector<uint8_t> data(3304);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
    const std::string account =
        R"({"lamports":2039280,"data":[")" + zstd(data) +
        R"(","base64+zstd"],"owner":"TokenkegQfeZyiNwAJbNbGKPFXCWuBvf9Ss623VQ5DA","executable":false,"rentEpoch":18446744073709551615,"space":3304})";
    node_.script(
        "getAccountInfo",
        {Reply::result(kContext + account + "}"),
         Reply::result(
             kContext +
             R"({"lamports":1,"data":["AQID","base64"],"owner":"11111111111111111111111111111111","executable":true,"rentEpoch":0}})")});
    const auto c = client();
    const auto read = run(c.get_account(kKey));
    ASSERT_TRUE(read.has_value()) << read.error().display();
    EXPECT_EQ(read->lamports, 2039280u);
    EXPECT_EQ(read->data, data);
    EXPECT_EQ(read->owner, kTokenProgramId);
    EXPECT_EQ(read->rent_epoch, 18446744073709551615u);
    EXPECT_EQ(
        body(0),
        R"({"jsonrpc":"2.0","id":1,"method":"getAccountInfo","params":["D1tvCo9bkB8MruQLAT9LJaxfPHc9MuMsyQJN25cyNtz1",{"encoding":"base64+zstd","commitment":"finalized"}]})");

    const auto plain = run(c.get_account(kKey));
    ASSERT_TRUE(plain.has_value()) << plain.error().display();
    EXPECT_EQ(plain->data, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_TRUE(plain->executable);
}

TEST_F(RpcClientTest, get_account_errors) {
    struct Case {
        std::string value;
        ClientError::Kind kind;
        std::string text;
    };
    const std::string good_rest =
        R"(,"owner":"11111111111111111111111111111111","executable":false,"rentEpoch":0})";
    const std::vector<Case> cases = {
        {"null", ClientError::Kind::AccountNotFound,
         "AccountNotFound: pubkey=D1tvCo9bkB8MruQLAT9LJaxfPHc9MuMsyQJN25cyNtz1"},
        {R"({"lamports":1,"data":[{"parsed":{}},"jsonParsed"])" + good_rest, ClientError::Kind::Reply,
         "invalid type: sequence, expected account data as [text, encoding]"},
        {R"({"lamports":1,"data":["e30=","jsonParsed"])" + good_rest, ClientError::Kind::Reply,
         "unsupported account data encoding `jsonParsed`"},
        {R"({"lamports":1,"data":["AQID","base64+zstd"])" + good_rest, ClientError::Kind::Reply,
         "account data is not valid base64+zstd"},
        {R"({"lamports":1,"data":["AQI","base64"])" + good_rest, ClientError::Kind::Reply,
         "account data is not valid base64"},
        // Nodes send base58 only for data of at most 128 bytes; longer texts are not decoded.
        {R"({"lamports":1,"data":[")" + std::string(178, 'z') + R"(","base58"])" + good_rest,
         ClientError::Kind::Reply, "account data is not valid base58"},
        {R"({"lamports":1,"data":[")" + std::string(250000, 'z') + R"(","base58"])" + good_rest,
         ClientError::Kind::Reply, "account data is not valid base58"},
        {R"({"lamports":1,"data":["e30=",")" + std::string(1000, 'e') + R"("])" + good_rest,
         ClientError::Kind::Reply,
         "unsupported account data encoding `" + std::string(256, 'e') + "` (first 256 of 1000 bytes)"},
        {R"({"lamports":1,"data":["","base64"],"owner":"short","executable":false,"rentEpoch":0})",
         ClientError::Kind::Reply, "invalid value: string \"short\", expected a base58 key of 32 bytes"},
    };
    for (const auto& c : cases) {
        node_.script("getAccountInfo", {Reply::result(kContext + c.value + "}")});
        const auto read = run(client().get_account(kKey));
        ASSERT_FALSE(read.has_value()) << c.value;
        EXPECT_EQ(read.error().kind(), c.kind) << c.value;
        EXPECT_NE(read.error().display().find(c.text), std::string::npos) << read.error().display();
    }
}

TEST_F(RpcClientTest, zstd_data_over_the_account_limit_is_refused) {
    const std::vector<uint8_t> huge(kMaxAccountDataLen + 1, 0);
    node_.reply(
        "getAccountInfo",
        Reply::result(
            kContext + R"({"lamports":1,"data":[")" + zstd(huge) +
            R"(","base64+zstd"],"owner":"11111111111111111111111111111111","executable":false,"rentEpoch":0}})"));
    const auto read = run(client().get_account(kKey));
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().kind(), ClientError::Kind::Reply);
}

TEST_F(RpcClientTest, get_token_account_balance_reads_the_amount_text) {
    node_.script(
        "getTokenAccountBalance",
        {Reply::result(kContext +
                       R"({"amount":"100000000","decimals":9,"uiAmount":0.1,"uiAmountString":"0.1"}})"),
         Reply::error(R"({"code":-32602,"message":"Invalid param: could not find account"})")});
    const auto c = client();
    const auto balance = run(c.get_token_account_balance(kOther));
    ASSERT_TRUE(balance.has_value()) << balance.error().display();
    EXPECT_EQ(balance->amount, "100000000");
    EXPECT_EQ(balance->decimals, 9);
    EXPECT_EQ(balance->ui_amount, 0.1);
    EXPECT_EQ(balance->ui_amount_string, "0.1");
    EXPECT_EQ(
        body(0),
        R"({"jsonrpc":"2.0","id":1,"method":"getTokenAccountBalance","params":["A3u4MKU1CLU4dfyW95XF9EjHmwYWokXHZzLzcafXpAow",{"commitment":"finalized"}]})");
    const auto missing = run(c.get_token_account_balance(kOther));
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().display(), "RPC response error -32602: Invalid param: could not find account");
}

// --- send and confirm ---

std::string status(const char* level, const char* err = "null") {
    return kContext + R"([{"slot":9,"confirmations":1,"err":)" + err + R"(,"confirmationStatus":")" + level +
           R"("}]})";
}

class ConfirmTest : public RpcClientTest {
  protected:
    void SetUp() override {
        tx_ = transfer();
        node_.reply("sendTransaction", Reply::result("\"" + tx_.signature().display() + "\""));
    }

    std::vector<std::string> methods() const {
        std::vector<std::string> out;
        for (const auto& r : node_.requests()) out.push_back(r.method);
        return out;
    }

    Transaction tx_ = transfer();
};

TEST_F(ConfirmTest, polls_until_the_commitment_is_reached) {
    node_.script("getSignatureStatuses",
                 {Reply::result(kContext + "[null]}"), Reply::result(status("processed")),
                  Reply::result(status("confirmed"))});
    const auto confirmed =
        run(client().send_and_confirm_transaction_with_spinner_and_commitment(tx_, Commitment::Confirmed));
    ASSERT_TRUE(confirmed.has_value()) << confirmed.error().display();
    EXPECT_EQ(*confirmed, tx_.signature());
    // The first query follows the send at once; a pause comes before each later one.
    EXPECT_EQ(pauses_, std::vector<Duration>(2, 500ms));
    EXPECT_EQ(requests_at_pause_, (std::vector<size_t>{2, 3}));
    EXPECT_EQ(methods(), (std::vector<std::string>{"sendTransaction", "getSignatureStatuses",
                                                   "getSignatureStatuses", "getSignatureStatuses"}));
    EXPECT_EQ(body(0),
              R"({"jsonrpc":"2.0","id":1,"method":"sendTransaction","params":[")" +
                  zelora_base64::encode(tx_.serialize()) +
                  R"(",{"skipPreflight":false,"preflightCommitment":"confirmed","encoding":"base64"}]})");
}

TEST_F(ConfirmTest, default_commitment_is_the_clients) {
    node_.script("getSignatureStatuses",
                 {Reply::result(status("confirmed")), Reply::result(status("finalized"))});
    const auto confirmed = run(client().send_and_confirm_transaction_with_spinner(tx_));
    ASSERT_TRUE(confirmed.has_value()) << confirmed.error().display();
    EXPECT_EQ(pauses_.size(), 1u);
}

TEST_F(ConfirmTest, a_failed_transaction_is_an_error) {
    node_.script("getSignatureStatuses",
                 {Reply::result(status("confirmed", R"({"InstructionError":[0,{"Custom":1}]})"))});
    const auto confirmed =
        run(client().send_and_confirm_transaction_with_spinner_and_commitment(tx_, Commitment::Confirmed));
    ASSERT_FALSE(confirmed.has_value());
    EXPECT_EQ(confirmed.error().kind(), ClientError::Kind::TransactionFailed);
    EXPECT_EQ(confirmed.error().display(),
              "transaction " + tx_.signature().display() +
                  " failed: Error processing Instruction 0: custom program error: 0x1");
    EXPECT_EQ(confirmed.error().transaction_failure()->debug(), "InstructionError(0, Custom(1))");
    // Found by the query right after the send: no pause at all.
    EXPECT_TRUE(pauses_.empty());
    EXPECT_EQ(node_.request_count(), 2u);
}

TEST_F(ConfirmTest, a_rejected_send_ends_before_polling) {
    node_.reply(
        "sendTransaction",
        Reply::error(
            R"({"code":-32002,"message":"Transaction simulation failed: Blockhash not found","data":{"err":"BlockhashNotFound","logs":[]}})"));
    const auto confirmed =
        run(client().send_and_confirm_transaction_with_spinner_and_commitment(tx_, Commitment::Confirmed));
    ASSERT_FALSE(confirmed.has_value());
    EXPECT_EQ(confirmed.error().display(),
              "RPC response error -32002: Transaction simulation failed: Blockhash not found");
    EXPECT_EQ(confirmed.error().transaction_failure()->debug(), "BlockhashNotFound");
    EXPECT_TRUE(pauses_.empty());
    EXPECT_EQ(node_.request_count(), 1u);
}

TEST_F(ConfirmTest, an_expired_blockhash_ends_the_wait) {
    node_.reply("getSignatureStatuses", Reply::result(kContext + "[null]}"));
    node_.script("isBlockhashValid", {Reply::result(kContext + "true}"), Reply::result(kContext + "false}")});
    const auto confirmed =
        run(client().send_and_confirm_transaction_with_spinner_and_commitment(tx_, Commitment::Confirmed));
    ASSERT_FALSE(confirmed.has_value());
    EXPECT_EQ(confirmed.error().kind(), ClientError::Kind::BlockhashExpired);
    EXPECT_EQ(confirmed.error().display(),
              "transaction " + tx_.signature().display() + " was not confirmed before its blockhash expired");
    // Validity is checked at polls 3 and 6; the second says expired and one last status read follows.
    EXPECT_EQ(pauses_.size(), 5u);
    const auto m = methods();
    ASSERT_EQ(m.size(), 10u);
    EXPECT_EQ(m[4], "isBlockhashValid");
    EXPECT_EQ(m[8], "isBlockhashValid");
    EXPECT_EQ(m[9], "getSignatureStatuses");
    EXPECT_EQ(body(4), R"({"jsonrpc":"2.0","id":5,"method":"isBlockhashValid","params":[")" + kBlockhash +
                           R"(",{"commitment":"processed"}]})");
}

TEST_F(ConfirmTest, a_transaction_that_landed_before_expiry_is_still_awaited) {
    node_.script("getSignatureStatuses",
                 {Reply::result(kContext + "[null]}"), Reply::result(kContext + "[null]}"),
                  Reply::result(kContext + "[null]}"), Reply::result(status("processed")),
                  Reply::result(status("confirmed"))});
    node_.reply("isBlockhashValid", Reply::result(kContext + "false}"));
    const auto confirmed =
        run(client().send_and_confirm_transaction_with_spinner_and_commitment(tx_, Commitment::Confirmed));
    ASSERT_TRUE(confirmed.has_value()) << confirmed.error().display();
    // Polls 1 to 3 see nothing, the read after the expiry sees it processed, poll 4 confirmed.
    EXPECT_EQ(pauses_.size(), 3u);
}

TEST_F(ConfirmTest, the_poll_limit_ends_the_wait) {
    node_.reply("getSignatureStatuses", Reply::result(status("processed")));
    const auto confirmed =
        run(client().send_and_confirm_transaction_with_spinner_and_commitment(tx_, Commitment::Finalized));
    ASSERT_FALSE(confirmed.has_value());
    EXPECT_EQ(confirmed.error().kind(), ClientError::Kind::ConfirmationTimeout);
    EXPECT_EQ(confirmed.error().display(), "transaction " + tx_.signature().display() +
                                               " did not reach commitment \"finalized\" within 2.5s");
    // Six polls, five pauses between them.
    EXPECT_EQ(pauses_.size(), 5u);
    EXPECT_EQ(methods().size(), 7u);
    // A transaction the node has seen never triggers the blockhash check.
    for (const auto& m : methods()) EXPECT_NE(m, "isBlockhashValid");
}

TEST_F(ConfirmTest, failed_status_queries_are_polled_again) {
    node_.script("getSignatureStatuses",
                 {Reply::raw(503, "busy"), Reply::error(R"({"code":-32000,"message":"x"})"),
                  Reply::result(status("confirmed"))});
    const auto confirmed =
        run(client().send_and_confirm_transaction_with_spinner_and_commitment(tx_, Commitment::Confirmed));
    ASSERT_TRUE(confirmed.has_value()) << confirmed.error().display();
    EXPECT_EQ(pauses_.size(), 2u);
}

}  // namespace
}  // namespace velkor_solana
