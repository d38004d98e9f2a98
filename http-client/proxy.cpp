#include "http-client/proxy.hpp"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <tuple>
#include <utility>

#include "http-client/curl_url.hpp"

namespace velkor_http {

namespace {

// The variable's value, or nullopt when it is unset or empty (as libcurl reads it).
std::optional<std::string> variable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
}

// The lower-case variable, else the upper-case one.
std::optional<std::string> variable(const char* lower, const char* upper) {
    if (auto value = variable(lower)) return value;
    return variable(upper);
}

char lower_case(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_text(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower_case(a[i]) != lower_case(b[i])) return false;
    return true;
}

std::optional<uint32_t> ipv4(const std::string& text) {
    in_addr address{};
    if (inet_pton(AF_INET, text.c_str(), &address) != 1) return std::nullopt;
    return ntohl(address.s_addr);
}

// Whether the entry names the host name `host` (its final dot dropped): the host itself or a domain
// it is in.
bool names_host(std::string_view entry, std::string_view host) {
    if (entry.ends_with('.')) entry.remove_suffix(1);
    if (entry.starts_with('.')) entry.remove_prefix(1);
    if (entry.size() == host.size()) return same_text(entry, host);
    return entry.size() < host.size() && host[host.size() - entry.size() - 1] == '.' &&
           same_text(entry, host.substr(host.size() - entry.size()));
}

// Whether the entry, an address or a network ("10.0.0.0/8"), holds the IPv4 address `address`.
bool holds_address(std::string_view entry, uint32_t address) {
    const size_t slash = entry.find('/');
    const auto network = ipv4(std::string(entry.substr(0, slash)));
    if (!network) return false;
    const int bits =
        slash == std::string_view::npos ? 0 : std::atoi(std::string(entry.substr(slash + 1)).c_str());
    if (bits < 0 || bits > 32) return false;
    if (bits == 0 || bits == 32) return address == *network;
    const uint32_t mask = ~uint32_t{0} << (32 - bits);
    return ((address ^ *network) & mask) == 0;
}

// The entries of a `no_proxy` list, parted by commas or blanks.
std::vector<std::string_view> no_proxy_entries(std::string_view no_proxy) {
    constexpr std::string_view kParts = ", \t";
    std::vector<std::string_view> entries;
    for (size_t at = no_proxy.find_first_not_of(kParts); at != std::string_view::npos;
         at = no_proxy.find_first_not_of(kParts, at)) {
        const size_t end = std::min(no_proxy.find_first_of(kParts, at), no_proxy.size());
        entries.push_back(no_proxy.substr(at, end - at));
        at = end;
    }
    return entries;
}

// Whether `no_proxy` leaves `host` (a name, an IPv4 address, or an IPv6 address without its
// brackets) out of the proxy.
bool no_proxy_names(std::string_view no_proxy, std::string_view host) {
    if (host.empty()) return false;
    if (no_proxy == "*") return true;
    const auto address = ipv4(std::string(host));
    if (!address && host.ends_with('.')) host.remove_suffix(1);
    return std::ranges::any_of(no_proxy_entries(no_proxy), [&](std::string_view entry) {
        return address ? holds_address(entry, *address) : names_host(entry, host);
    });
}

struct UrlParts {
    std::string scheme;
    std::string host;
};

// The scheme and the host of `url` as libcurl connects to it: the host in its ASCII form, as
// libcurl matches it against no_proxy; none when libcurl cannot write the host so, and sends nothing.
std::optional<UrlParts> url_parts(std::string_view url) {
    const detail::ParsedUrl parsed = detail::parse_url(url, 0);
    if (parsed == nullptr) return std::nullopt;
    UrlParts parts;
    for (auto [part, flags, field] : {std::tuple{CURLUPART_SCHEME, 0u, &parts.scheme},
                                      std::tuple{CURLUPART_HOST, unsigned{CURLU_PUNYCODE}, &parts.host}}) {
        auto text = detail::url_part(parsed, part, flags);
        if (!text) return std::nullopt;
        *field = std::move(*text);
    }
    if (parts.host.starts_with('[') && parts.host.ends_with(']'))
        parts.host = parts.host.substr(1, parts.host.size() - 2);
    return parts;
}

}  // namespace

std::optional<std::string> environment_proxy(std::string_view url) {
    const auto parts = url_parts(url);
    if (!parts || (parts->scheme != "http" && parts->scheme != "https")) return std::nullopt;
    if (const auto no_proxy = variable("no_proxy", "NO_PROXY");
        no_proxy && no_proxy_names(*no_proxy, parts->host))
        return std::nullopt;
    std::optional<std::string> proxy;
    if (parts->scheme == "http") proxy = variable("http_proxy");
    if (parts->scheme == "https") proxy = variable("https_proxy", "HTTPS_PROXY");
    if (!proxy) proxy = variable("all_proxy", "ALL_PROXY");
    return proxy;
}

std::vector<std::string> proxy_settings() {
    std::vector<std::string> settings;
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        if (auto value = variable(name)) settings.push_back(std::move(*value));
    for (const char* name : {"no_proxy", "NO_PROXY"})
        if (const auto value = variable(name))
            for (const std::string_view entry : no_proxy_entries(*value)) settings.emplace_back(entry);
    return settings;
}

}  // namespace velkor_http
