#include "rpc-client/http_sender.hpp"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "tests/localnet/fake-node/log_capture.hpp"
#include "tests/localnet/fake-node/testing.hpp"

namespace zelora_rpc_client::http_sender {
namespace {

using namespace std::chrono_literals;
using velkor_fake_node::FakeNode;
using velkor_fake_node::LogCapture;
using velkor_fake_node::Reply;
using velkor_runtime::Task;
using zelora_rpc_client_api::client_error::Error;
using zelora_rpc_client_api::client_error::HttpError;
using zelora_rpc_client_api::request::RpcError;
using zelora_rpc_client_api::request::RpcRequest;
using zelora_rpc_client_api::request::RpcResponseErrorData;

const bool kProxiesCleared = velkor_fake_node::clear_proxy_variables();

// Records each pause and returns at once.
class Pauses {
  public:
    velkor_runtime::Sleeper sleeper() {
        return [this](Duration d) { return record(this, d); };
    }
    std::vector<Duration> taken() {
        std::lock_guard lock(mutex_);
        return pauses_;
    }

  private:
    static Task<bool> record(Pauses* self, Duration d) {
        std::lock_guard lock(self->mutex_);
        self->pauses_.push_back(d);
        co_return true;
    }
    std::mutex mutex_;
    std::vector<Duration> pauses_;
};

class HttpSenderTest : public velkor_fake_node::FakeNodeTest {
  protected:
    std::unique_ptr<HttpSender> sender(std::string url = {}, Duration timeout = 30s) {
        return std::make_unique<HttpSender>(runtime_->executor(), url.empty() ? node_.url() : url, timeout,
                                            pauses_.sleeper());
    }
    std::expected<zelora_json::Value, Error> call(const HttpSender& s,
                                                  RpcRequest request = RpcRequest::GetHealth,
                                                  zelora_json::Value params = nullptr) {
        return runtime_->block_on(s.send(request, std::move(params)));
    }
    std::string health_body(uint64_t id) {
        return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":"getHealth","params":null})";
    }

    Pauses pauses_;
};

TEST(RateLimitPause, honours_small_retry_after_seconds_only) {
    struct Case {
        std::optional<std::string_view> retry_after;
        Duration expected;
    };
    const Case cases[] = {
        {std::nullopt, 500ms},
        {"3", 3s},
        {"119", 119s},
        {"120", 500ms},
        {"121", 500ms},
        {"0", 0s},
        {"+3", 3s},
        {"++3", 500ms},
        {"-3", 500ms},
        {"3.5", 500ms},
        {"", 500ms},
        {"+", 500ms},
        {"Wed, 21 Oct 2015 07:28:00 GMT", 500ms},
        {"3s", 500ms},
        {"99999999999999999999999", 500ms},
        {"007", 7s},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rate_limit_pause(c.retry_after), c.expected) << (c.retry_after ? *c.retry_after : "none");
    }
}

TEST(AddDurations, stops_on_overflow) {
    EXPECT_EQ(add_durations(1s, 500ms), 1500ms);
    EXPECT_DEATH(add_durations(Duration::max(), 1ns), "overflow when adding durations");
}

// The loop both clients post through: what it hands back, how often it posts and pauses, and the
// lines it logs under the caller's logger name.
TEST_F(HttpSenderTest, posts_again_after_each_429_while_retries_are_left) {
    struct Case {
        const char* name;
        std::vector<Reply> replies;
        bool sleeper_cuts_short;
        std::optional<uint16_t> status;  // none: the call ends as cancelled
        size_t posts;
        std::vector<Duration> heard;  // the pauses handed to the caller
        size_t lines;
    };
    const std::vector<Case> cases = {
        {"an answer at once", {Reply::result("\"ok\"")}, false, 200, 1, {}, 0},
        {"another status at once",
         {Reply::raw(503, "no").with_header("Retry-After", "1")},
         false,
         503,
         1,
         {},
         0},
        {"a 429, then an answer",
         {Reply::too_many_requests("3"), Reply::result("\"ok\"")},
         false,
         200,
         2,
         {3s},
         1},
        {"six 429s: the last one", std::vector<Reply>(6, Reply::too_many_requests()), false, 429, 6,
         std::vector<Duration>(5, 500ms), 5},
        {"a pause cut short",
         {Reply::too_many_requests(), Reply::result("\"ok\"")},
         true,
         std::nullopt,
         1,
         {},
         1},
    };
    auto client = velkor_http::Client::build(runtime_->executor());
    ASSERT_TRUE(client.has_value());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log("the_callers_target");
        LogCapture module(kLogTarget);
        FakeNode node;
        node.script("getHealth", c.replies);
        node.reply("getHealth", Reply::result("\"later\""));
        velkor_runtime::Sleeper sleeper = pauses_.sleeper();
        if (c.sleeper_cuts_short) sleeper = [](Duration) -> Task<bool> { co_return false; };
        std::vector<Duration> heard;
        const std::vector<velkor_http::Header> headers{{"content-type", "application/json"}};
        const auto response = runtime_->block_on(post_with_rate_limit_retries(
            *client, node.url(), health_body(7), headers, sleeper, "the_callers_target",
            [&heard](Duration pause) { heard.push_back(pause); }));

        if (c.status) {
            ASSERT_TRUE(response.has_value()) << response.error().debug();
            EXPECT_EQ(response->status, *c.status);
        } else {
            ASSERT_FALSE(response.has_value());
            EXPECT_EQ(response.error().kind(), velkor_http::ErrorKind::cancelled);
        }
        EXPECT_EQ(node.bodies(), std::vector<std::string>(c.posts, health_body(7)));
        EXPECT_EQ(heard, c.heard);
        EXPECT_EQ(log.lines().size(), c.lines);
        for (const std::string& line : log.lines())
            EXPECT_TRUE(line.starts_with("debug Too many requests: server responded with ")) << line;
        EXPECT_TRUE(module.lines().empty());
    }
}

TEST_F(HttpSenderTest, numbers_requests_from_zero_also_after_a_failure) {
    node_.script("getHealth", {Reply::raw(500, "boom"), Reply::result("\"ok\"")});
    auto s = sender();
    EXPECT_FALSE(call(*s).has_value());
    auto second = call(*s);
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(*second, "ok");
    EXPECT_EQ(node_.bodies(), (std::vector<std::string>{health_body(0), health_body(1)}));
}

TEST_F(HttpSenderTest, sends_the_exact_envelope_and_headers) {
    node_.reply("getBalance", Reply::result(R"({"context":{"slot":9},"value":12})"));
    auto s = sender();
    zelora_json::Value params =
        zelora_json::Value::array({"83astBRguLMdt2h5U1Tpdq5tjFoJ6noeGwaY3mDLVcri",
                                   zelora_json::Value::object({{"commitment", "confirmed"}})});
    auto result = call(*s, RpcRequest::GetBalance, params);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(zelora_json::dump(*result), R"({"context":{"slot":9},"value":12})");
    const auto requests = node_.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(
        requests[0].body,
        R"({"jsonrpc":"2.0","id":0,"method":"getBalance","params":["83astBRguLMdt2h5U1Tpdq5tjFoJ6noeGwaY3mDLVcri",{"commitment":"confirmed"}]})");
    EXPECT_EQ(requests[0].header("content-type"), "application/json");
    EXPECT_EQ(requests[0].header("solana-client"), "velkor/2.1.6");
    EXPECT_EQ(s->url(), node_.url());
}

TEST_F(HttpSenderTest, retries_429_with_the_same_body_and_books_the_pauses) {
    node_.script("getHealth", {Reply::too_many_requests(), Reply::too_many_requests(),
                               Reply::too_many_requests(), Reply::result("\"ok\"")});
    auto s = sender();
    auto result = call(*s);
    ASSERT_TRUE(result.has_value()) << result.error().debug();
    EXPECT_EQ(node_.bodies(), std::vector<std::string>(4, health_body(0)));
    EXPECT_EQ(pauses_.taken(), std::vector<Duration>(3, 500ms));
    const auto stats = s->get_transport_stats();
    EXPECT_EQ(stats.requests, 1u);
    EXPECT_EQ(stats.total_rate_limited, 1500ms);
    EXPECT_GT(stats.total_elapsed, 0ns);
}

TEST_F(HttpSenderTest, retries_429_with_retry_after) {
    struct Case {
        const char* retry_after;
        Duration pause;
    };
    const Case cases[] = {{"3", 3s},  {"119", 119s},  {"120", 500ms}, {"0", 0s},
                          {"+3", 3s}, {"3.5", 500ms}, {"", 500ms}};
    auto s = sender();
    for (const Case& c : cases) {
        node_.script("getHealth", {Reply::too_many_requests(c.retry_after), Reply::result("\"ok\"")});
        ASSERT_TRUE(call(*s).has_value()) << c.retry_after;
    }
    std::vector<Duration> expected;
    for (const Case& c : cases) expected.push_back(c.pause);
    EXPECT_EQ(pauses_.taken(), expected);
}

TEST_F(HttpSenderTest, six_429s_fail_after_five_pauses_with_debug_lines) {
    LogCapture log(kLogTarget);
    node_.script("getHealth", std::vector<Reply>(
                                  6, Reply::too_many_requests().with_header("Set-Cookie", "session=secret")));
    const std::string url =
        "http://user:secret@127.0.0.1:" + std::to_string(node_.port()) + "/?api-key=secret";
    auto s = sender(url);
    auto result = call(*s);
    ASSERT_FALSE(result.has_value());
    const auto* http = result.error().kind().get_if<HttpError>();
    ASSERT_NE(http, nullptr) << result.error().debug();
    EXPECT_EQ(http->display_text,
              "HTTP status client error (429 Too Many Requests) for url (http://***@127.0.0.1:" +
                  std::to_string(node_.port()) + "/?***)");
    EXPECT_EQ(node_.request_count(), 6u);
    EXPECT_EQ(pauses_.taken().size(), 5u);
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(lines[i],
                  "debug Too many requests: server responded with Response { url: \"http://***@127.0.0.1:" +
                      std::to_string(node_.port()) + "/?***\", status: 429, headers: {} }, " +
                      std::to_string(4 - i) + " retries left, pausing for 500ms");
        EXPECT_EQ(lines[i].find("secret"), std::string::npos);
    }
}

TEST_F(HttpSenderTest, events_go_to_the_logger_of_the_modules_target_when_one_is_registered) {
    LogCapture fallback;
    LogCapture target("zelora_rpc_client::http_sender");
    node_.script("getHealth", {Reply::too_many_requests("0"), Reply::result("\"ok\"")});
    node_.script("sendTransaction", {Reply::error(R"({"code":-32002,"message":"failed","data":7})")});
    auto s = sender();
    ASSERT_TRUE(call(*s).has_value());
    ASSERT_FALSE(call(*s, RpcRequest::SendTransaction, zelora_json::Value::array()).has_value());
    const auto lines = target.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].starts_with("debug Too many requests: server responded with ")) << lines[0];
    EXPECT_TRUE(lines[0].ends_with(", 4 retries left, pausing for 0ns")) << lines[0];
    EXPECT_TRUE(lines[1].starts_with("debug Failed to deserialize RpcSimulateTransactionResult: "))
        << lines[1];
    EXPECT_TRUE(fallback.lines().empty());
}

TEST_F(HttpSenderTest, other_error_statuses_fail_at_once) {
    auto s = sender();
    for (uint16_t status : {500, 404, 503}) {
        node_.script("getHealth", {Reply::raw(status, "no").with_header("Retry-After", "1")});
        auto result = call(*s);
        ASSERT_FALSE(result.has_value());
        const auto* http = result.error().kind().get_if<HttpError>();
        ASSERT_NE(http, nullptr);
        EXPECT_NE(http->display_text.find("(" + std::to_string(status) + " "), std::string::npos)
            << http->display_text;
        EXPECT_FALSE(result.error().request().has_value());
    }
    EXPECT_EQ(node_.request_count(), 3u);
    EXPECT_TRUE(pauses_.taken().empty());
}

TEST_F(HttpSenderTest, reads_the_reply) {
    struct Case {
        const char* name;
        Reply reply;
        const char* expected;  // the result's JSON text, or the error's debug text
        bool ok;
    };
    const Case cases[] = {
        {"result", Reply::raw(200, R"({"jsonrpc":"2.0","result":"ok","id":0})"), R"("ok")", true},
        {"error null", Reply::raw(200, R"({"jsonrpc":"2.0","error":null,"result":5,"id":0})"), "5", true},
        {"error not an object", Reply::raw(200, R"({"error":"boom","result":[1]})"), "[1]", true},
        {"empty object", Reply::raw(200, "{}"), "null", true},
        {"null body", Reply::raw(200, "null"), "null", true},
        {"gzip", Reply::result(R"({"value":1})").gzipped(), R"({"value":1})", true},
        {"error object wins over result",
         Reply::raw(200, R"({"error":{"code":-32601,"message":"Method not found"},"result":1})"),
         R"(Error { request: None, kind: RpcError(RpcResponseError { code: -32601, message: "Method not found", data: Empty }) })",
         false},
        {"node unhealthy",
         Reply::error(R"({"code":-32005,"message":"Node is behind","data":{"numSlotsBehind":42}})"),
         R"(Error { request: None, kind: RpcError(RpcResponseError { code: -32005, message: "Node is behind", data: NodeUnhealthy { num_slots_behind: Some(42) } }) })",
         false},
        {"node unhealthy without data", Reply::error(R"({"code":-32005,"message":"Node is behind"})"),
         R"(Error { request: None, kind: RpcError(RpcResponseError { code: -32005, message: "Node is behind", data: Empty }) })",
         false},
        {"code not an integer", Reply::error(R"({"code":"x","message":"m"})"),
         R"(Error { request: None, kind: RpcError(RpcRequestError("Failed to deserialize RPC error response: {\"code\":\"x\",\"message\":\"m\"} [invalid type: string \"x\", expected i64]")) })",
         false},
    };
    auto s = sender();
    for (const Case& c : cases) {
        node_.script("getHealth", {c.reply});
        auto result = call(*s);
        ASSERT_EQ(result.has_value(), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(zelora_json::dump(*result), c.expected) << c.name;
        } else {
            EXPECT_EQ(result.error().debug(), c.expected) << c.name;
        }
    }
}

TEST_F(HttpSenderTest, preflight_failure_data) {
    node_.script(
        "sendTransaction",
        {Reply::error(
            R"({"code":-32002,"message":"Transaction simulation failed","data":{"err":null,"logs":["a","b"]}})")});
    auto s = sender();
    auto result = call(*s, RpcRequest::SendTransaction, zelora_json::Value::array());
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().display(),
              "RPC response error -32002: Transaction simulation failed; 2 log messages:\n  a\n  b\n");

    LogCapture log(kLogTarget);
    node_.script("sendTransaction",
                 {Reply::error(R"({"code":-32002,"message":"failed","data":"not a simulation"})")});
    result = call(*s, RpcRequest::SendTransaction, zelora_json::Value::array());
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().display(), "RPC response error -32002: failed; ");
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(
        lines[0].rfind("debug Failed to deserialize RpcSimulateTransactionResult: ReadError { message: ", 0),
        0u)
        << lines[0];
}

TEST_F(HttpSenderTest, unreadable_bodies_are_http_errors) {
    auto s = sender();
    for (const char* body : {"{not json", "[1,2]", "\"text\"", ""}) {
        node_.script("getHealth", {Reply::raw(200, body)});
        auto result = call(*s);
        ASSERT_FALSE(result.has_value()) << body;
        const auto* http = result.error().kind().get_if<HttpError>();
        ASSERT_NE(http, nullptr) << body;
        EXPECT_EQ(http->display_text.rfind("error decoding response body for url (" + node_.url() + "): ", 0),
                  0u)
            << http->display_text;
    }
}

TEST_F(HttpSenderTest, texts_quote_reply_values_in_part_and_as_valid_utf8) {
    LogCapture log(kLogTarget);
    const std::string nines(10000, '9');
    node_.script("getHealth", {Reply::too_many_requests(nines), Reply::too_many_requests("3\xff"),
                               Reply::result("\"ok\"")});
    const std::string long_code(100000, 'x');
    node_.script("getBalance", {Reply::error(R"({"code":")" + long_code + R"(","message":"m"})"),
                                Reply::raw(200, "\"\xff")});
    auto s = sender();
    ASSERT_TRUE(call(*s).has_value());
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 2u);
    const std::string response =
        "Response { url: \"" + node_.url() + "\", status: 429, headers: {\"Retry-After\": ";
    EXPECT_EQ(lines[0], "debug Too many requests: server responded with " + response + "\"" +
                            nines.substr(0, 256) +
                            "\" (first 256 of 10000 bytes)} }, 4 retries left, pausing for 500ms");
    EXPECT_EQ(lines[1], "debug Too many requests: server responded with " + response +
                            "\"3\xef\xbf\xbd\"} }, 3 retries left, pausing for 500ms");

    // The unreadable error object: its compact text and the reader's message, each in part.
    auto result = call(*s, RpcRequest::GetBalance, zelora_json::Value::array());
    ASSERT_FALSE(result.has_value());
    const std::string object_text = R"({"code":")" + long_code + R"(","message":"m"})";
    EXPECT_EQ(result.error().display(),
              "RPC request error: Failed to deserialize RPC error response: " + object_text.substr(0, 256) +
                  " (first 256 of " + std::to_string(object_text.size()) +
                  " bytes) [invalid type: string \"" + long_code.substr(0, 256) +
                  "\" (first 256 of 100000 bytes), expected i64]");

    // A body that is not JSON: the parser's message shows the bytes that are not UTF-8 as U+FFFD.
    result = call(*s, RpcRequest::GetBalance, zelora_json::Value::array());
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().display(),
              "error decoding response body for url (" + node_.url() +
                  "): [json.exception.parse_error.101] parse error at line 1, column 2: syntax error while "
                  "parsing value - invalid string: ill-formed UTF-8 byte; last read: '\"\xef\xbf\xbd'");
    EXPECT_EQ(result.error().debug().find('\xff'), std::string::npos);
}

TEST_F(HttpSenderTest, a_silent_node_fails_after_the_timeout) {
    node_.reply("getHealth", Reply::result("\"ok\"").held());
    auto s = sender({}, 200ms);
    auto result = call(*s);
    // The node holds its reply, so only the time-out can end the call. On a loaded machine the
    // time-out may come before the request reaches the node at all: at most the one request.
    EXPECT_LE(node_.request_count(), 1u);
    ASSERT_FALSE(result.has_value());
    const auto* http = result.error().kind().get_if<HttpError>();
    ASSERT_NE(http, nullptr);
    EXPECT_NE(http->debug_text.find("kind: Timeout"), std::string::npos) << http->debug_text;
    EXPECT_EQ(s->get_transport_stats().requests, 1u);
}

TEST_F(HttpSenderTest, an_abandoned_call_is_booked_once) {
    node_.reply("getHealth", Reply::result("\"ok\"").held());
    auto s = sender();
    // Abandoned once the node holds the request; the call ends without its reply (nor its time-out).
    std::optional<std::expected<zelora_json::Value, Error>> ended;
    const auto winner =
        runtime_->block_on(velkor_runtime::race(velkor_runtime::co_invoke([&]() -> Task<void> {
                                                    ended = co_await s->send(RpcRequest::GetHealth, nullptr);
                                                }),
                                                velkor_fake_node::until([&] { return node_.held() == 1; })));
    EXPECT_EQ(winner.index(), 1u);
    ASSERT_TRUE(ended.has_value() && !ended->has_value());
    const auto* http = ended->error().kind().get_if<HttpError>();
    ASSERT_NE(http, nullptr);
    EXPECT_NE(http->debug_text.find("kind: Cancelled"), std::string::npos) << http->debug_text;
    EXPECT_EQ(node_.held(), 1u);
    const auto stats = s->get_transport_stats();
    EXPECT_EQ(stats.requests, 1u);
    EXPECT_GT(stats.total_elapsed, 0ns);
}

TEST_F(HttpSenderTest, stats_are_readable_during_a_call) {
    node_.reply("getHealth", Reply::result("\"ok\"").held());
    auto s = sender();
    auto in_flight = std::async(std::launch::async, [&] { return call(*s); });
    ASSERT_TRUE(node_.wait_until_held(1));
    // The reply goes only on release: stats that waited for the call would count it.
    EXPECT_EQ(s->get_transport_stats().requests, 0u);
    node_.release();
    EXPECT_TRUE(in_flight.get().has_value());
    EXPECT_EQ(s->get_transport_stats().requests, 1u);
}

TEST(HttpSenderConcurrency, concurrent_calls_get_distinct_ids) {
    FakeNode node(2);
    node.reply("getHealth", Reply::result("\"ok\""));
    auto runtime = std::move(*velkor_runtime::Runtime::build(4));
    HttpSender s(runtime->executor(), node.url(), 30s);
    constexpr int kCalls = 16;
    std::vector<std::promise<bool>> done(kCalls);
    for (auto& d : done) {
        velkor_runtime::spawn(runtime->executor(),
                              [](const HttpSender& sender, std::promise<bool>& out) -> Task<void> {
                                  auto result = co_await sender.send(RpcRequest::GetHealth, nullptr);
                                  out.set_value(result.has_value());
                              }(s, d));
    }
    for (auto& d : done) EXPECT_TRUE(d.get_future().get());
    auto bodies = node.bodies();
    std::vector<std::string> expected;
    for (int id = 0; id < kCalls; ++id)
        expected.push_back(R"({"jsonrpc":"2.0","id":)" + std::to_string(id) +
                           R"(,"method":"getHealth","params":null})");
    std::sort(bodies.begin(), bodies.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(bodies, expected);
    EXPECT_EQ(s.get_transport_stats().requests, static_cast<uint64_t>(kCalls));
}

}  // namespace
}  // namespace zelora_rpc_client::http_sender
