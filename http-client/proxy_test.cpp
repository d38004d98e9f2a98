#include "http-client/proxy.hpp"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "http-client/curl_url.hpp"
#include "tests/localnet/fake-node/testing.hpp"

namespace velkor_http {
namespace {

using velkor_fake_node::ProxyVariables;

struct Row {
    std::string url;
    std::vector<std::pair<std::string, std::string>> environment;
    std::optional<std::string> proxy;
    bool sent = true;
    std::string trace;
};

// The rows of the one table of proxy choices velkor and run-local's tools share.
std::vector<Row> proxy_choices() {
    std::ifstream in(VELKOR_TEST_DATA_DIR "/proxy_choice.json");
    const auto table = nlohmann::json::parse(in);
    std::vector<Row> rows;
    for (const auto& row : table.at("cases")) {
        Row r{row.at("url"), {}, std::nullopt, row.value("sent", true), row.dump()};
        for (const auto& [name, value] : row.at("environment").items())
            r.environment.emplace_back(name, value);
        if (!row.at("proxy").is_null()) r.proxy = row.at("proxy").get<std::string>();
        rows.push_back(std::move(r));
    }
    return rows;
}

// A host and its port, as libcurl connects to them.
struct Endpoint {
    std::string host;
    std::string port;
};

std::optional<Endpoint> endpoint(std::string_view url, unsigned flags) {
    const detail::ParsedUrl parsed = detail::parse_url(url, flags);
    if (parsed == nullptr) return std::nullopt;
    auto host = detail::url_part(parsed, CURLUPART_HOST, CURLU_PUNYCODE);
    if (!host) host = detail::url_part(parsed, CURLUPART_HOST);
    auto port = detail::url_part(parsed, CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (!host || !port) return std::nullopt;
    return Endpoint{*host, *port};
}

// Records the port of the first connection libcurl would open, and opens none.
curl_socket_t refuse_socket(void* first_port, curlsocktype, curl_sockaddr* address) {
    auto* port = static_cast<std::optional<uint16_t>*>(first_port);
    if (!*port) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(&address->addr);
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&address->addr);
        *port = ntohs(address->family == AF_INET6 ? in6->sin6_port : in->sin_port);
    }
    return CURL_SOCKET_BAD;
}

// Where libcurl goes for a row: whether it opens a connection at all, and the proxy it connects to,
// as the variable holds it, or none when it connects straight to the host.
struct Choice {
    bool sent = false;
    std::optional<std::string> proxy;

    bool operator==(const Choice&) const = default;
};

void PrintTo(const Choice& choice, std::ostream* out) {
    *out << (choice.sent ? "sent" : "not sent") << " through " << choice.proxy.value_or("no proxy");
}

// What libcurl does with the row's URL in the row's environment, asked as velkor's client asks it
// (a URL its parser takes without guessing a scheme, which the client checks first; http and https
// only). Every name resolves to 127.0.0.1 and no connection is made; each proxy of the row has a
// port of its own, which tells the one taken.
Choice libcurl_choice(const Row& row) {
    if (detail::parse_url(row.url, 0) == nullptr) return {};
    std::map<std::string, std::string> by_port;
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> resolve(nullptr, &curl_slist_free_all);
    const auto add = [&](const Endpoint& at, const std::string& taken) {
        const auto [entry, added] = by_port.emplace(at.port, taken);
        EXPECT_TRUE(added || entry->second == taken) << "two proxies of a row share port " << at.port;
        if (!at.host.starts_with('['))
            resolve.reset(
                curl_slist_append(resolve.release(), (at.host + ":" + at.port + ":127.0.0.1").c_str()));
    };
    if (const auto target = endpoint(row.url, CURLU_NON_SUPPORT_SCHEME)) add(*target, "");
    for (const auto& [name, value] : row.environment) {
        if (name == "no_proxy" || name == "NO_PROXY" || value.empty()) continue;
        const auto proxy = endpoint(value, CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME);
        EXPECT_TRUE(proxy) << "the proxy " << value << " names no host and port";
        if (proxy) add(*proxy, value);
    }

    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), &curl_easy_cleanup);
    std::optional<uint16_t> first_port;
    curl_easy_setopt(easy.get(), CURLOPT_URL, row.url.c_str());
    curl_easy_setopt(easy.get(), CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy.get(), CURLOPT_RESOLVE, resolve.get());
    curl_easy_setopt(easy.get(), CURLOPT_OPENSOCKETFUNCTION, &refuse_socket);
    curl_easy_setopt(easy.get(), CURLOPT_OPENSOCKETDATA, &first_port);
    curl_easy_setopt(easy.get(), CURLOPT_NOSIGNAL, 1L);
    const CURLcode code = curl_easy_perform(easy.get());
    EXPECT_NE(code, CURLE_OK);
    if (!first_port) return {};
    const auto taken = by_port.find(std::to_string(*first_port));
    EXPECT_NE(taken, by_port.end()) << "libcurl connected to port " << *first_port;
    if (taken == by_port.end() || taken->second.empty()) return {true, std::nullopt};
    return {true, taken->second};
}

// Each row's proxy is the one libcurl takes: the table holds libcurl's answers.
TEST(ProxyChoice, each_row_is_the_choice_libcurl_makes) {
    const auto rows = proxy_choices();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.trace);
        ProxyVariables variables(row.environment);
        EXPECT_EQ(libcurl_choice(row), (Choice{row.sent, row.proxy}));
    }
    EXPECT_GT(rows.size(), 60u);
}

TEST(ProxyChoice, environment_proxy_names_the_proxy_of_each_row) {
    for (const Row& row : proxy_choices()) {
        SCOPED_TRACE(row.trace);
        ProxyVariables variables(row.environment);
        EXPECT_EQ(environment_proxy(row.url), row.proxy);
    }
}

// What the output guard's registry reads: every value libcurl may take a proxy from, not
// HTTP_PROXY, which it never reads, nor an empty one; no_proxy entry by entry.
TEST(ProxySettings, are_the_values_libcurl_may_read_and_each_no_proxy_entry) {
    ProxyVariables variables({{"http_proxy", "http://a:1"},
                              {"HTTP_PROXY", "http://ignored:2"},
                              {"HTTPS_PROXY", "http://b:2"},
                              {"all_proxy", ""},
                              {"ALL_PROXY", "socks5://c:3"},
                              {"no_proxy", "x.example, 127.0.0.1"},
                              {"NO_PROXY", "y"}});
    EXPECT_EQ(proxy_settings(), (std::vector<std::string>{"http://a:1", "http://b:2", "socks5://c:3",
                                                          "x.example", "127.0.0.1", "y"}));
}

}  // namespace
}  // namespace velkor_http
