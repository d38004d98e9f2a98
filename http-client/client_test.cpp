#include "http-client/client.hpp"

#include <gtest/gtest.h>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/write.hpp>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <thread>

#include "http-client/proxy.hpp"
#include "tests/localnet/fake-node/log_capture.hpp"
#include "tests/localnet/fake-node/testing.hpp"
#include "tests/localnet/fake-node/tls_server.hpp"

namespace velkor_http {
namespace {

using namespace std::chrono_literals;
using velkor_fake_node::FakeNode;
using velkor_fake_node::ProxyVariables;
using velkor_fake_node::Reply;
using velkor_fake_node::until;
using velkor_runtime::co_invoke;
using velkor_runtime::CurrentThreadRuntime;
using velkor_runtime::Task;

const bool kProxiesCleared = velkor_fake_node::clear_proxy_variables();

const std::string kBalanceBody =
    R"({"jsonrpc":"2.0","id":0,"method":"getBalance","params":["11111111111111111111111111111111"]})";

class ClientTest : public velkor_fake_node::FakeNodeTest {
  protected:
    std::expected<Response, Error> post(ClientOptions options, std::string url, std::string body,
                                        std::vector<Header> headers = {}) {
        auto client = Client::build(runtime_->executor(), std::move(options));
        EXPECT_TRUE(client.has_value());
        return runtime_->block_on(client->post(std::move(url), std::move(body), std::move(headers)));
    }
};

TEST_F(ClientTest, posts_the_body_with_default_and_given_headers) {
    node_.reply("getBalance",
                Reply::result(R"({"context":{"slot":1},"value":5})").with_header("X-Node", "fake"));
    ClientOptions options;
    options.default_headers = {{"solana-client", "velkor/2.1.6"}};
    auto response = post(options, node_.url(), kBalanceBody, {{"content-type", "application/json"}});
    ASSERT_TRUE(response.has_value()) << response.error().display();
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->body, R"({"jsonrpc":"2.0","result":{"context":{"slot":1},"value":5},"id":0})");
    EXPECT_EQ(response->header("x-node"), "fake");
    EXPECT_EQ(response->url, node_.url());

    const auto requests = node_.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].body, kBalanceBody);
    EXPECT_EQ(requests[0].header("solana-client"), "velkor/2.1.6");
    EXPECT_EQ(requests[0].header("content-type"), "application/json");
    EXPECT_EQ(requests[0].header("content-length"), std::to_string(kBalanceBody.size()));
    EXPECT_EQ(requests[0].header("expect"), std::nullopt);
    const std::string encodings = requests[0].header("accept-encoding").value_or("");
    for (const char* encoding : {"gzip", "deflate", "br"})
        EXPECT_NE(encodings.find(encoding), std::string::npos) << encoding;
}

TEST_F(ClientTest, reaches_a_node_by_host_name) {
    // "localhost" goes through the resolver (a thread of libcurl's, signalling through a pipe), then
    // a new connection that may reuse the pipe's descriptor number.
    node_.reply("getBalance", Reply::result("1"));
    const std::string url = "http://localhost:" + std::to_string(node_.port()) + "/";
    ClientOptions options;
    options.request_timeout = 5s;
    for (int i = 0; i < 3; ++i) {
        // A new client each time: no cached address, no pooled connection.
        auto response = post(options, url, kBalanceBody);
        ASSERT_TRUE(response.has_value()) << response.error().display();
        EXPECT_EQ(response->status, 200);
    }
    EXPECT_EQ(node_.request_count(), 3u);
}

TEST_F(ClientTest, decodes_a_gzip_body) {
    const std::string result(5000, 'a');
    node_.reply("getBalance", Reply::result("\"" + result + "\"").gzipped());
    auto response = post({}, node_.url(), kBalanceBody);
    ASSERT_TRUE(response.has_value()) << response.error().display();
    EXPECT_EQ(response->body, R"({"jsonrpc":"2.0","result":")" + result + R"(","id":0})");
}

TEST_F(ClientTest, reuses_one_connection_across_calls) {
    node_.reply("getBalance", Reply::result("1"));
    auto client = Client::build(runtime_->executor());
    ASSERT_TRUE(client.has_value());
    for (int i = 0; i < 5; ++i) {
        auto response = runtime_->block_on(client->post(node_.url(), kBalanceBody));
        ASSERT_TRUE(response.has_value()) << response.error().display();
    }
    EXPECT_EQ(node_.request_count(), 5u);
    EXPECT_EQ(node_.connection_count(), 1u);
}

TEST_F(ClientTest, a_slow_reply_fails_with_the_request_timeout) {
    node_.reply("getBalance", Reply::result("1").held());
    ClientOptions options;
    options.request_timeout = 200ms;
    auto response = post(options, node_.url(), kBalanceBody);
    // The node holds its reply, so only the time-out can end the request. On a loaded machine the
    // time-out may come before the request reaches the node at all: at most the one request.
    EXPECT_LE(node_.request_count(), 1u);
    ASSERT_FALSE(response.has_value());
    EXPECT_EQ(response.error().kind(), ErrorKind::timeout);
    EXPECT_NE(response.error().display().find(node_.url()), std::string::npos);
}

TEST_F(ClientTest, a_body_over_the_cap_is_an_error) {
    struct Case {
        const char* name;
        Reply reply;
    };
    const std::string big = "\"" + std::string(100'000, 'x') + "\"";
    const Case cases[] = {
        {"plain", Reply::result(big)},
        // Small on the wire, over the cap once decompressed.
        {"gzip", Reply::result(big).gzipped()},
    };
    ClientOptions options;
    options.max_body_bytes = 10'000;
    for (const Case& c : cases) {
        node_.reply("getBalance", c.reply);
        auto response = post(options, node_.url(), kBalanceBody);
        ASSERT_FALSE(response.has_value()) << c.name;
        EXPECT_EQ(response.error().kind(), ErrorKind::body_too_large) << c.name;
    }
    // A body right at the cap passes.
    node_.reply("getBalance", Reply::raw(200, std::string(10'000, 'y')));
    EXPECT_TRUE(post(options, node_.url(), kBalanceBody).has_value());
}

TEST_F(ClientTest, status_and_headers_of_a_429_are_a_response) {
    node_.script("getBalance", {Reply::too_many_requests("3"), Reply::too_many_requests()});
    auto first = post({}, node_.url(), kBalanceBody);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->status, 429);
    EXPECT_EQ(first->header("retry-after"), "3");
    auto second = post({}, node_.url(), kBalanceBody);
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->status, 429);
    EXPECT_EQ(second->header("retry-after"), std::nullopt);
}

TEST_F(ClientTest, redirects_are_not_followed) {
    node_.reply("getBalance", Reply::raw(301, "").with_header("Location", "http://127.0.0.1:1/"));
    auto response = post({}, node_.url(), kBalanceBody);
    ASSERT_TRUE(response.has_value());
    EXPECT_EQ(response->status, 301);
    EXPECT_EQ(node_.request_count(), 1u);
}

TEST_F(ClientTest, unusable_urls_fail_before_sending) {
    for (const char* url : {"not a url", "ftp://127.0.0.1/", "file:///etc/passwd", "127.0.0.1:8899"}) {
        auto response = post({}, url, kBalanceBody);
        ASSERT_FALSE(response.has_value()) << url;
        EXPECT_EQ(response.error().kind(), ErrorKind::builder) << url;
    }
    EXPECT_EQ(node_.request_count(), 0u);
}

TEST_F(ClientTest, a_refused_connection_is_a_connect_error_with_the_url_redacted) {
    const uint16_t closed_port = velkor_fake_node::closed_port();
    const std::string url =
        "http://user:secret@127.0.0.1:" + std::to_string(closed_port) + "/?api-key=secret";
    auto response = post({}, url, kBalanceBody);
    ASSERT_FALSE(response.has_value());
    EXPECT_EQ(response.error().kind(), ErrorKind::connect);
    EXPECT_EQ(response.error().display().find("secret"), std::string::npos) << response.error().display();
    EXPECT_EQ(response.error().debug().find("secret"), std::string::npos);
}

TEST_F(ClientTest, unusable_urls_holding_credentials_or_keys_are_refused_without_showing_them) {
    // Passwords with an unencoded '/', '?' or '#' make the URL unparsable (or parse to another host);
    // the builder error must show none of the secret.
    const std::string port = std::to_string(node_.port());
    const std::string urls[] = {
        "http://user:pa/SECRET@127.0.0.1:" + port + "/",
        "http://user:pa?SECRET@127.0.0.1:" + port + "/",
        "http://user:pa#SECRET@127.0.0.1:" + port + "/",
        "http://user:SECRET@127.0.0.1:99999/",
        "http://127.0.0.1:" + port + "/v2/SECRET with blanks",
    };
    for (const std::string& url : urls) {
        auto response = post({}, url, kBalanceBody);
        ASSERT_FALSE(response.has_value()) << url;
        for (const std::string& text : {response.error().display(), response.error().debug()}) {
            EXPECT_EQ(text.find("SECRET"), std::string::npos) << text;
        }
    }
}

TEST_F(ClientTest, proxies_come_from_the_environment_but_upper_case_HTTP_PROXY_is_ignored) {
    // libcurl reads http_proxy only in lower case: a server-side program may have HTTP_PROXY set
    // from a request's "Proxy:" header (the "httpoxy" attack).
    FakeNode proxy;
    proxy.reply_all(Reply::raw(200, "via proxy"));
    node_.reply("getBalance", Reply::raw(200, "direct"));
    struct Case {
        const char* variable;
        const char* body;
    };
    const Case cases[] = {{"http_proxy", "via proxy"}, {"all_proxy", "via proxy"}, {"HTTP_PROXY", "direct"}};
    unsetenv("NO_PROXY");
    for (const Case& c : cases) {
        setenv(c.variable, proxy.url().c_str(), 1);
        auto response = post({}, node_.url(), kBalanceBody);
        unsetenv(c.variable);
        ASSERT_TRUE(response.has_value()) << c.variable << ": " << response.error().display();
        EXPECT_EQ(response->body, c.body) << c.variable;
    }
    setenv("NO_PROXY", "127.0.0.1", 1);
    ASSERT_EQ(proxy.request_count(), 2u);
    // A proxy is asked for the whole URL.
    EXPECT_EQ(proxy.requests()[0].target, node_.url());
}

// The client leaves the choice to libcurl, setting nothing that changes it: each request goes
// through the proxy environment_proxy names, or straight to the node where it names none (which
// proxy libcurl takes for a URL is tests/data/proxy_choice.json's, checked in proxy_test.cpp).
TEST_F(ClientTest, a_request_goes_through_the_proxy_environment_proxy_names) {
    FakeNode proxy;
    proxy.reply_all(Reply::raw(200, "via proxy"));
    node_.reply_all(Reply::raw(200, "direct"));
    const std::string by_address = node_.url();
    const std::string by_name = "http://localhost:" + std::to_string(node_.port()) + "/";
    const std::string port = std::to_string(node_.port());
    struct Case {
        std::vector<std::pair<std::string, std::string>> variables;
        const std::string& url;
    };
    const std::string p = proxy.url();
    const Case cases[] = {
        {{{"http_proxy", p}}, by_address},
        {{{"all_proxy", p}}, by_address},
        {{{"ALL_PROXY", p}}, by_address},
        {{{"HTTP_PROXY", p}}, by_address},
        {{{"https_proxy", p}}, by_address},
        {{{"http_proxy", ""}, {"all_proxy", p}}, by_address},
        {{{"http_proxy", p}, {"no_proxy", "*"}}, by_address},
        {{{"http_proxy", p}, {"no_proxy", "127.0.0.1"}}, by_address},
        {{{"http_proxy", p}, {"NO_PROXY", "127.0.0.1"}}, by_address},
        {{{"http_proxy", p}, {"no_proxy", ""}, {"NO_PROXY", "127.0.0.1"}}, by_address},
        {{{"http_proxy", p}, {"no_proxy", "example.com"}, {"NO_PROXY", "127.0.0.1"}}, by_address},
        {{{"http_proxy", p}, {"no_proxy", "example.com, 127.0.0.1"}}, by_address},
        {{{"http_proxy", p}, {"no_proxy", "example.com 127.0.0.1"}}, by_address},
        {{{"http_proxy", p}, {"no_proxy", "127.0.0.0/8"}}, by_address},
        {{{"http_proxy", p}, {"no_proxy", "127.0.0.2"}}, by_address},
        {{{"http_proxy", p}, {"no_proxy", "127.0.0.2/31"}}, by_address},
        {{{"http_proxy", p}, {"no_proxy", "127.0.0.1:" + port}}, by_address},
        {{{"http_proxy", p}, {"no_proxy", "127.0.0.1"}}, by_name},
        {{{"http_proxy", p}, {"no_proxy", "localhost"}}, by_name},
        {{{"http_proxy", p}, {"no_proxy", ".LOCALHOST."}}, by_name},
        {{{"http_proxy", p}, {"no_proxy", "host"}}, by_name},
    };
    size_t proxied = 0;
    for (const Case& c : cases) {
        std::string trace;
        for (const auto& [name, value] : c.variables) trace += name + "=" + value + " ";
        SCOPED_TRACE(trace + c.url);
        std::optional<std::string> named;
        std::expected<Response, Error> response = std::unexpected(Error(ErrorKind::request, c.url, ""));
        {
            ProxyVariables variables(c.variables);
            named = environment_proxy(c.url);
            response = post({}, c.url, kBalanceBody);
        }
        ASSERT_TRUE(response.has_value()) << response.error().display();
        EXPECT_EQ(response->body, named ? "via proxy" : "direct");
        if (named) {
            EXPECT_EQ(*named, p);
            ++proxied;
        }
    }
    EXPECT_EQ(proxy.request_count(), proxied);
    // Both ways are taken.
    EXPECT_GT(proxied, 0u);
    EXPECT_LT(proxied, std::size(cases));
}

TEST_F(ClientTest, a_failure_through_a_proxy_names_the_proxy_masked) {
    const std::string proxy_port = std::to_string(velkor_fake_node::closed_port());
    std::expected<Response, Error> through = std::unexpected(Error(ErrorKind::request, "", ""));
    {
        ProxyVariables variables({{"http_proxy", "http://user:SECRET@127.0.0.1:" + proxy_port}});
        through = post({}, node_.url() + "v2/KEY", kBalanceBody);
    }
    ASSERT_FALSE(through.has_value());
    EXPECT_EQ(through.error().kind(), ErrorKind::connect);
    // libcurl's reason as it is, naming the proxy's address, then the proxy.
    const std::string& detail = through.error().detail();
    EXPECT_TRUE(detail.starts_with("Failed to connect to 127.0.0.1 port " + proxy_port + " ")) << detail;
    EXPECT_TRUE(detail.ends_with(
        ": Couldn't connect to server (through proxy http://***@127.0.0.1:" + proxy_port + ")"))
        << detail;
    EXPECT_EQ(through.error().display(), "error sending request for url (" + node_.url() + "***): " + detail);
    for (const std::string& text : {through.error().display(), through.error().debug()})
        EXPECT_EQ(text.find("SECRET"), std::string::npos) << text;
    EXPECT_EQ(node_.request_count(), 0u);

    // Without a proxy nothing is added.
    const std::string refused_port = std::to_string(velkor_fake_node::closed_port());
    std::expected<Response, Error> direct = std::unexpected(Error(ErrorKind::request, "", ""));
    {
        ProxyVariables none({});
        direct = post({}, "http://127.0.0.1:" + refused_port + "/", kBalanceBody);
    }
    ASSERT_FALSE(direct.has_value());
    EXPECT_TRUE(
        direct.error().detail().starts_with("Failed to connect to 127.0.0.1 port " + refused_port + " "))
        << direct.error().detail();
    EXPECT_TRUE(direct.error().detail().ends_with(": Couldn't connect to server")) << direct.error().detail();
}

// The note names the proxy only where the request went to it: not for a request libcurl refused
// first (a host name it cannot write in ASCII, which in the C locale of the tests is any name
// beyond ASCII), nor for a proxy it could not read, which its reason names.
TEST_F(ClientTest, a_request_that_never_went_to_the_proxy_names_none) {
    const std::string proxy_port = std::to_string(velkor_fake_node::closed_port());
    struct Case {
        std::string proxy;
        std::string url;
        std::string detail;
    };
    const Case cases[] = {
        {"http://127.0.0.1:" + proxy_port, "http://b\u00fccher.example/",
         "URL using bad/illegal format or missing URL"},
        {"http://user:SECRET@[::1", node_.url(), "Unsupported proxy syntax in 'http://***'"},
        {"user:SECRET@127.0.0.1:badport", node_.url(), "Unsupported proxy syntax in '***'"},
    };
    for (const Case& c : cases) {
        std::expected<Response, Error> response = std::unexpected(Error(ErrorKind::request, "", ""));
        {
            ProxyVariables variables({{"http_proxy", c.proxy}});
            response = post({}, c.url, kBalanceBody);
        }
        ASSERT_FALSE(response.has_value()) << c.proxy;
        EXPECT_EQ(response.error().detail(), c.detail) << c.proxy;
    }
    EXPECT_EQ(node_.request_count(), 0u);
}

TEST_F(ClientTest, a_proxy_url_in_libcurls_message_is_redacted) {
    // libcurl quotes the variable's value when it cannot use it.
    unsetenv("NO_PROXY");
    setenv("http_proxy", "socks9://user:SECRET@127.0.0.1:1/", 1);
    auto response = post({}, node_.url(), kBalanceBody);
    unsetenv("http_proxy");
    setenv("NO_PROXY", "127.0.0.1", 1);
    ASSERT_FALSE(response.has_value());
    EXPECT_EQ(response.error().detail(), "Unsupported proxy scheme for 'socks9://***@127.0.0.1:1/'");
    for (const std::string& text : {response.error().display(), response.error().debug()})
        EXPECT_EQ(text.find("SECRET"), std::string::npos) << text;
    EXPECT_EQ(node_.request_count(), 0u);
}

// The trust store against a TLS server on 127.0.0.1 whose certificate a CA of the test's own
// signed: trusted only where SSL_CERT_FILE or SSL_CERT_DIR names that CA.
class TrustStoreTest : public ::testing::Test {
  protected:
    TrustStoreTest() {
        std::string pattern = (std::filesystem::temp_directory_path() / "velkor-trust-XXXXXX").string();
        folder_ = ::mkdtemp(pattern.data());
        ca_file_ = folder_ / "ca.pem";
        write(ca_file_, ca_.cert_pem());
        other_ca_file_ = folder_ / "other-ca.pem";
        write(other_ca_file_, other_ca_.cert_pem());
        // A certificate directory as OpenSSL reads one: each CA under the hash of its name.
        ca_dir_ = folder_ / "certs";
        std::filesystem::create_directory(ca_dir_);
        write(ca_dir_ / (ca_.subject_hash() + ".0"), ca_.cert_pem());
        unset();
    }
    ~TrustStoreTest() override {
        unset();
        std::filesystem::remove_all(folder_);
    }

    static void write(const std::filesystem::path& path, const std::string& text) {
        std::ofstream(path) << text;
    }
    static void unset() {
        unsetenv("SSL_CERT_FILE");
        unsetenv("SSL_CERT_DIR");
    }
    // The variables as `file` and `dir` give them: null leaves one unset.
    static void set(const char* file, const char* dir) {
        unset();
        if (file != nullptr) setenv("SSL_CERT_FILE", file, 1);
        if (dir != nullptr) setenv("SSL_CERT_DIR", dir, 1);
    }

    std::expected<Response, Error> post(const Client& client) {
        return runtime_->block_on(client.post(server_.url(), kBalanceBody));
    }

    velkor_fake_node::TestCa ca_{"velkor test CA"};
    velkor_fake_node::TestCa other_ca_{"another test CA"};
    velkor_fake_node::TlsServer server_{ca_.issue(), R"({"jsonrpc":"2.0","result":"ok","id":0})"};
    std::filesystem::path folder_, ca_file_, other_ca_file_, ca_dir_;
    std::unique_ptr<CurrentThreadRuntime> runtime_ = CurrentThreadRuntime::build().value();
};

TEST_F(TrustStoreTest, ssl_cert_file_and_ssl_cert_dir_name_the_trusted_cas_when_set_and_not_empty) {
    const std::string file = ca_file_.string(), other = other_ca_file_.string(), dir = ca_dir_.string();
    const std::string missing = (folder_ / "missing.pem").string();
    struct Case {
        const char* name;
        const char* file;
        const char* dir;
        bool trusted;
    };
    const Case cases[] = {
        {"the system's store alone", nullptr, nullptr, false},
        {"SSL_CERT_FILE naming the CA", file.c_str(), nullptr, true},
        {"SSL_CERT_DIR holding the CA", nullptr, dir.c_str(), true},
        {"both", file.c_str(), dir.c_str(), true},
        {"SSL_CERT_FILE naming another CA", other.c_str(), nullptr, false},
        {"another CA's file beside the directory", other.c_str(), dir.c_str(), true},
        {"empty values are unset", "", "", false},
        {"an empty file variable leaves the directory", "", dir.c_str(), true},
        {"a file that is not there", missing.c_str(), nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set(c.file, c.dir);
        auto client = Client::build(runtime_->executor());
        ASSERT_TRUE(client.has_value());
        auto response = post(*client);
        if (c.trusted) {
            ASSERT_TRUE(response.has_value()) << response.error().display();
            EXPECT_EQ(response->status, 200);
        } else {
            ASSERT_FALSE(response.has_value());
            EXPECT_EQ(response.error().kind(), ErrorKind::tls) << response.error().display();
        }
    }
    unset();
    auto client = Client::build(runtime_->executor());
    ASSERT_TRUE(client.has_value());
    auto response = post(*client);
    ASSERT_FALSE(response.has_value());
    EXPECT_EQ(response.error().display(),
              "error sending request for url (" + server_.url() +
                  "): SSL certificate problem: unable to get local issuer certificate");
}

TEST_F(TrustStoreTest, the_variables_are_read_when_the_client_is_built) {
    set(ca_file_.string().c_str(), nullptr);
    auto trusting = Client::build(runtime_->executor());
    unset();
    auto distrusting = Client::build(runtime_->executor());
    set(ca_file_.string().c_str(), nullptr);
    ASSERT_TRUE(trusting.has_value());
    ASSERT_TRUE(distrusting.has_value());
    for (int i = 0; i < 2; ++i) {
        // Each request on a connection of its own: the server closes after every answer.
        auto trusted = post(*trusting);
        ASSERT_TRUE(trusted.has_value()) << trusted.error().display();
        EXPECT_EQ(trusted->body, R"({"jsonrpc":"2.0","result":"ok","id":0})");
        auto refused = post(*distrusting);
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error().kind(), ErrorKind::tls);
    }
    EXPECT_EQ(server_.requests(), 2u);
}

TEST_F(ClientTest, a_cancelled_post_ends_at_once) {
    node_.reply("getBalance", Reply::result("1").held());
    auto client = Client::build(runtime_->executor());
    ASSERT_TRUE(client.has_value());
    // Cancelled once the node holds the request; the post ends without waiting for the reply (nor
    // for its time-out).
    std::optional<std::expected<Response, Error>> ended;
    auto outcome = runtime_->block_on(velkor_runtime::race(
        co_invoke([&]() -> Task<void> { ended = co_await client->post(node_.url(), kBalanceBody); }),
        until([&] { return node_.held() == 1; })));
    EXPECT_EQ(outcome.index(), 1u);
    ASSERT_TRUE(ended.has_value() && !ended->has_value());
    EXPECT_EQ(ended->error().kind(), ErrorKind::cancelled) << ended->error().display();
    EXPECT_EQ(node_.held(), 1u);
    node_.release();
    // The client keeps working afterwards.
    node_.reply("getBalance", Reply::result("2"));
    auto response = runtime_->block_on(client->post(node_.url(), kBalanceBody));
    ASSERT_TRUE(response.has_value()) << response.error().display();
    EXPECT_EQ(response->status, 200);
}

TEST(ClientConcurrency, concurrent_callers_on_the_multi_threaded_runtime_get_their_own_replies) {
    FakeNode node(2);
    node.reply("getBalance", Reply::result("7"));
    auto runtime = std::move(*velkor_runtime::Runtime::build(4));
    auto client = Client::build(runtime->executor());
    ASSERT_TRUE(client.has_value());
    constexpr int kCallers = 8;
    constexpr int kCalls = 20;
    std::vector<std::promise<int>> done(kCallers);
    for (int caller = 0; caller < kCallers; ++caller) {
        velkor_runtime::spawn(
            runtime->executor(), co_invoke([&, caller]() -> Task<void> {
                int ok = 0;
                for (int i = 0; i < kCalls; ++i) {
                    const int id = caller * 1000 + i;
                    const std::string body = R"({"jsonrpc":"2.0","id":)" + std::to_string(id) +
                                             R"(,"method":"getBalance","params":[]})";
                    auto response = co_await client->post(node.url(), body);
                    if (response &&
                        response->body == R"({"jsonrpc":"2.0","result":7,"id":)" + std::to_string(id) + "}")
                        ++ok;
                }
                done[caller].set_value(ok);
            }));
    }
    // Every call ends, by its reply or at the client's time-out; the count tells which.
    for (auto& d : done) EXPECT_EQ(d.get_future().get(), kCalls);
    EXPECT_EQ(node.request_count(), static_cast<size_t>(kCallers * kCalls));
}

TEST(ClientConcurrency, a_burst_of_concurrent_requests_leaves_connections_that_later_requests_reuse) {
    FakeNode node(4);
    // The burst is answered once the node holds all its requests at once: they overlap, each on a
    // connection of its own.
    node.reply("getBalance", Reply::result("7").held());
    auto runtime = std::move(*velkor_runtime::Runtime::build(4));
    auto client = Client::build(runtime->executor());
    ASSERT_TRUE(client.has_value());
    constexpr int kBurst = 6;
    auto call = [&]() -> Task<bool> {
        auto response = co_await client->post(node.url(), kBalanceBody);
        co_return response && response->status == 200;
    };
    std::vector<std::future<bool>> burst;
    for (int i = 0; i < kBurst; ++i) {
        auto done = std::make_shared<std::promise<bool>>();
        burst.push_back(done->get_future());
        velkor_runtime::spawn(runtime->executor(),
                              co_invoke([&, done]() -> Task<void> { done->set_value(co_await call()); }));
    }
    EXPECT_TRUE(node.wait_until_held(kBurst));
    node.release();
    for (auto& f : burst) EXPECT_TRUE(f.get());
    const size_t after_burst = node.connection_count();
    EXPECT_EQ(after_burst, static_cast<size_t>(kBurst));
    // One caller at a time keeps to one pooled connection.
    node.reply("getBalance", Reply::result("7"));
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(runtime->block_on(call()));
    EXPECT_EQ(node.connection_count(), after_burst);
    EXPECT_EQ(node.request_count(), static_cast<size_t>(kBurst + 10));
}

TEST(ClientConcurrency, cancelling_one_of_several_requests_leaves_the_others_to_finish) {
    FakeNode node(4);
    node.reply("getSlot", Reply::result("1").held());
    node.reply("getBalance", Reply::result("2").delayed(50ms));
    const std::string slot_body = R"({"jsonrpc":"2.0","id":0,"method":"getSlot"})";
    auto runtime = std::move(*velkor_runtime::Runtime::build(4));
    auto client = Client::build(runtime->executor());
    ASSERT_TRUE(client.has_value());
    std::string slow_end;
    auto outcome = runtime->block_on(co_invoke([&]() -> Task<std::vector<int>> {
        // The slow request is cancelled once the node holds it, while the others run beside it.
        auto slow = velkor_runtime::race(co_invoke([&]() -> Task<void> {
                                             auto response = co_await client->post(node.url(), slot_body);
                                             slow_end =
                                                 response ? "a response" : debug(response.error().kind());
                                         }),
                                         until([&] { return node.held() == 1; }));
        std::vector<int> statuses;
        auto others = co_invoke([&]() -> Task<void> {
            for (int i = 0; i < 3; ++i) {
                auto response = co_await client->post(node.url(), kBalanceBody);
                statuses.push_back(response ? response->status : 0);
            }
        });
        using namespace asio::experimental::awaitable_operators;
        auto slow_outcome = co_await (std::move(slow) && std::move(others));
        statuses.push_back(static_cast<int>(slow_outcome.index()));
        co_return statuses;
    }));
    EXPECT_EQ(outcome, (std::vector<int>{200, 200, 200, 1}));
    // It ended by the cancellation, without its reply, which the node still holds.
    EXPECT_EQ(slow_end, "Cancelled");
    EXPECT_EQ(node.held(), 1u);
    node.release();
}

TEST_F(ClientTest, a_pooled_connection_the_node_closes_while_idle_is_replaced) {
    // A server that answers one request per connection and then closes it, without saying so.
    asio::io_context io;
    asio::ip::tcp::acceptor acceptor(io, {asio::ip::make_address("127.0.0.1"), 0});
    const uint16_t port = acceptor.local_endpoint().port();
    std::atomic<int> served = 0;
    std::thread server([&] {
        for (int i = 0; i < 2; ++i) {
            asio::ip::tcp::socket socket(io);
            acceptor.accept(socket);
            std::string request;
            char buffer[4096];
            asio::error_code ec;
            while (request.find(kBalanceBody) == std::string::npos && !ec)
                request.append(buffer, socket.read_some(asio::buffer(buffer), ec));
            asio::write(socket,
                        asio::buffer(std::string_view("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok")), ec);
            ++served;
            socket.close();
        }
    });
    auto client = Client::build(runtime_->executor());
    ASSERT_TRUE(client.has_value());
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/";
    for (int i = 0; i < 2; ++i) {
        auto response = runtime_->block_on(client->post(url, kBalanceBody));
        ASSERT_TRUE(response.has_value()) << response.error().display();
        EXPECT_EQ(response->body, "ok");
    }
    server.join();
    EXPECT_EQ(served.load(), 2);
}

TEST_F(ClientTest, logs_which_connection_carried_each_transfer_with_the_url_redacted) {
    // The second answer closes its connection, so the third request opens another.
    node_.script("getBalance", {Reply::result("1"), Reply::result("2").with_header("Connection", "close"),
                                Reply::result("3")});
    const uint16_t closed_port = velkor_fake_node::closed_port();
    const std::string port = std::to_string(node_.port());
    const std::string refused = "http://127.0.0.1:" + std::to_string(closed_port) + "/v2/KEY";
    velkor_fake_node::LogCapture log(kLogTarget);
    auto client = Client::build(runtime_->executor());
    ASSERT_TRUE(client.has_value());
    for (int i = 0; i < 3; ++i) {
        auto response = runtime_->block_on(client->post(node_.url() + "v2/KEY?api-key=secret", kBalanceBody));
        ASSERT_TRUE(response.has_value()) << response.error().display();
    }
    auto failed = runtime_->block_on(client->post(refused, kBalanceBody));
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(node_.connection_count(), 2u);

    const std::string answered =
        "debug POST http://127.0.0.1:" + port + "/***?*** answered 200 over HTTP/1.1 on ";
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], answered + "a new connection");
    EXPECT_EQ(lines[1], answered + "a pooled connection");
    EXPECT_EQ(lines[2], answered + "a new connection");
    const std::string refusal = "debug POST http://127.0.0.1:" + std::to_string(closed_port) +
                                "/*** failed after no new connection: " + failed.error().detail();
    EXPECT_EQ(lines[3], refusal);
    EXPECT_NE(failed.error().detail().find("Failed to connect"), std::string::npos)
        << failed.error().detail();
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find("KEY"), std::string::npos) << line;
        EXPECT_EQ(line.find("secret"), std::string::npos) << line;
    }
}

TEST_F(ClientTest, a_blocking_section_inside_a_current_thread_runtime_stops_before_any_request) {
    node_.reply("getBalance", Reply::result("1"));
    auto client = Client::build(runtime_->executor());
    ASSERT_TRUE(client.has_value());
    EXPECT_DEATH(
        {
            auto outer = std::move(*CurrentThreadRuntime::build());
            outer->block_on(co_invoke([&]() -> Task<void> {
                velkor_runtime::block_in_place(
                    [&] { return runtime_->block_on(client->post(node_.url(), kBalanceBody)); });
                co_return;
            }));
        },
        "only when running on the multi-threaded runtime");
    EXPECT_EQ(node_.request_count(), 0u);
}

}  // namespace
}  // namespace velkor_http
