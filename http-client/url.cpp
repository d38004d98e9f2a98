#include "http-client/url.hpp"

#include <algorithm>

namespace velkor_http {

namespace {

constexpr std::string_view kMask = "***";

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool is_scheme_char(char c) {
    return is_alpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// The length of "scheme://" at the start of `url`, or 0 when it does not start with one.
size_t scheme_length(std::string_view url) {
    const size_t end = url.find("://");
    if (end == std::string_view::npos || end == 0 || !is_alpha(url[0])) return 0;
    for (char c : url.substr(0, end)) {
        if (!is_scheme_char(c)) return 0;
    }
    return end + 3;
}

// "/***", "/" or "" for a path; "?***" or "?" for a query, "#***" or "#" for a fragment.
void append_masked(std::string& out, std::string_view part) {
    if (part.empty()) return;
    out += part.front();
    if (part.size() > 1) out += kMask;
}

// Where a URL found in free text ends: a blank or a quote.
bool ends_url(char c) { return std::string_view(" \t\n\r\v\f\"'").find(c) != std::string_view::npos; }

// Whether `text` is a file path to show as typed: it starts with "/" (not "//" or "/\\", which a
// URL reader takes as "//host"), "./", "../" or "~", and holds no user information, query or
// fragment.
bool shows_as_path(std::string_view text) {
    const bool rooted = text.starts_with('/') && !text.starts_with("//") && !text.starts_with("/\\");
    const bool path = rooted || text.starts_with("./") || text.starts_with("../") || text.starts_with('~');
    return path && text.find_first_of("@?#") == std::string_view::npos;
}

// A host with its port as shown without a scheme: what follows the port's ':' stays when it is
// digits alone ("localhost:8899", "[::1]:8899"), else it is masked ("user:***", "http:***").
std::string shown_host(std::string_view host) {
    const size_t colon =
        host.starts_with('[') ? host.find(':', std::min(host.find(']'), host.size())) : host.find(':');
    if (colon == std::string_view::npos) return std::string(host);
    const std::string_view port = host.substr(colon + 1);
    if (std::ranges::all_of(port, [](char c) { return c >= '0' && c <= '9'; })) return std::string(host);
    return std::string(host.substr(0, colon + 1)) + std::string(kMask);
}

// redact_url; with `schemeless_host`, a host without a scheme in front keeps what follows its ':'
// only when that is a port's digits (shown_host).
std::string redact(std::string_view url, bool schemeless_host) {
    const size_t authority = scheme_length(url);
    std::string out(url.substr(0, authority));
    const std::string_view rest = url.substr(authority);

    // The host ends at the first of these in every reading of a URL (a backslash ends it for web
    // browsers), and user information ends at the last '@' before it.
    const size_t authority_end = std::min(rest.find_first_of("/\\?#"), rest.size());
    std::string_view host = rest.substr(0, authority_end);
    const std::string_view tail = rest.substr(authority_end);
    if (tail.find('@') != std::string_view::npos) {
        if (!rest.empty()) out += kMask;
        return out;
    }
    if (const size_t at = host.rfind('@'); at != std::string_view::npos) {
        out += kMask;
        out += '@';
        host.remove_prefix(at + 1);
    }
    if (schemeless_host && authority == 0)
        out += shown_host(host);
    else
        out += host;

    const size_t fragment = std::min(tail.find('#'), tail.size());
    const size_t query = std::min(tail.substr(0, fragment).find('?'), fragment);
    const std::string_view path = tail.substr(0, query);
    if (!path.empty()) out += path.size() == 1 ? std::string_view("/") : std::string_view("/***");
    append_masked(out, tail.substr(query, fragment - query));
    append_masked(out, tail.substr(fragment));
    return out;
}

}  // namespace

std::string redact_url(std::string_view url) { return redact(url, false); }

std::string redact_urls(std::string_view text) {
    std::string out;
    size_t done = 0;  // text before this offset is in `out`
    for (size_t mark = text.find("://"); mark != std::string_view::npos; mark = text.find("://", mark)) {
        // The scheme: the scheme characters before "://", from the first letter among them.
        size_t start = mark;
        while (start > done && is_scheme_char(text[start - 1])) --start;
        while (start < mark && !is_alpha(text[start])) ++start;
        if (start == mark) {
            mark += 3;
            continue;
        }
        size_t end = mark + 3;
        while (end < text.size() && !ends_url(text[end])) ++end;
        out += text.substr(done, start - done);
        out += redact_url(text.substr(start, end - start));
        done = mark = end;
    }
    out += text.substr(done);
    return out;
}

std::string redact_url_or_path(std::string_view text) {
    if (shows_as_path(text)) return redact_urls(text);
    // Without a scheme, the first segment stands where a URL's host would; what follows it is
    // masked as a URL's path, query and fragment are.
    return redact(text, true);
}

}  // namespace velkor_http
