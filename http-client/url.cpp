#include "http-client/url.hpp"

#include <algorithm>
#include <memory>
#include <optional>

#include "http-client/curl_url.hpp"

namespace velkor_http {

namespace {

constexpr std::string_view kMask = "***";

// How libcurl reads a request's URL and a proxy: any scheme, and a scheme guessed for a text that
// has none.
constexpr unsigned kParseFlags = CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME;
// The longest scheme libcurl's parser takes.
constexpr size_t kMaxScheme = 40;

using Parsed = detail::ParsedUrl;
using detail::url_part;

// The text as the parser reads it, or null when the parser refuses it (a NUL byte, which would end
// the text early for the parser, included).
Parsed parse(std::string_view text, unsigned extra_flags = 0) {
    if (text.find('\0') != std::string_view::npos) return Parsed(nullptr, &curl_url_cleanup);
    return detail::parse_url(text, kParseFlags | extra_flags);
}

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool is_scheme_char(char c) {
    return is_alpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// The length of the scheme the text starts with, or 0: scheme characters followed by ":/", which
// is how the parser tells a scheme from a host and its port when it may guess one.
size_t scheme_length(std::string_view text) {
    size_t end = 0;
    while (end < text.size() && end < kMaxScheme && is_scheme_char(text[end])) ++end;
    return end > 0 && text.substr(end).starts_with(":/") ? end : 0;
}

std::string lower_case(std::string_view text) {
    std::string out(text);
    std::ranges::transform(
        out, out.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return out;
}

// Whether a text the parser reads with a path of "/" writes that "/" itself: the parser gives a
// URL without a path the same one. The path ends at the first '?' or '#' (none of them comes
// before it in a text the parser takes).
bool gives_root(std::string_view text) {
    const size_t end = std::min(text.find_first_of("?#"), text.size());
    return end > 0 && text[end - 1] == '/';
}

// Where a URL found in free text ends: a blank or a quote.
bool ends_url(char c) { return std::string_view(" \t\n\r\v\f\"'").find(c) != std::string_view::npos; }

// A blank (space and below) or a control byte.
bool blank_or_control(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte <= 0x20 || byte == 0x7F;
}

// Whether `text` is plainly no URL and shows as typed: see redact_url_or_path.
bool shows_as_typed(std::string_view text) {
    const bool path = (text.starts_with('/') && !text.starts_with("//")) || text.starts_with("./") ||
                      text.starts_with("../") || text.starts_with("~/") ||
                      text.find('/') == std::string_view::npos;
    return path && std::ranges::none_of(text, [](char c) {
               return blank_or_control(c) ||
                      std::string_view(":@?#%;\\\"'").find(c) != std::string_view::npos;
           });
}

// The non-empty runs of `text` between the bytes `parts`.
template <class Parts>
std::vector<std::string_view> pieces(std::string_view text, const Parts& parts) {
    std::vector<std::string_view> out;
    for (size_t start = 0; start < text.size();) {
        size_t end = start;
        while (end < text.size() && !parts(text[end])) ++end;
        if (end > start) out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// `text` with each "%" and two hex digits as the byte they give, as libcurl decodes them.
std::string percent_decoded(std::string_view text) {
    int length = 0;
    const std::unique_ptr<char, void (*)(void*)> decoded(
        curl_easy_unescape(nullptr, text.data(), static_cast<int>(text.size()), &length), &curl_free);
    return decoded == nullptr ? std::string(text) : std::string(decoded.get(), static_cast<size_t>(length));
}

}  // namespace

std::string redact_url(std::string_view url) {
    const size_t scheme = scheme_length(url);
    const Parsed parsed = parse(url);
    const std::string host = parsed == nullptr ? "" : url_part(parsed, CURLUPART_HOST).value_or("");
    if (parsed == nullptr || host.contains('%'))
        return (scheme > 0 ? lower_case(url.substr(0, scheme)) + "://" : "") + std::string(kMask);

    std::string out = scheme > 0 ? url_part(parsed, CURLUPART_SCHEME).value_or("") + "://" : "";
    if (url_part(parsed, CURLUPART_USER) || url_part(parsed, CURLUPART_PASSWORD) ||
        url_part(parsed, CURLUPART_OPTIONS))
        out += std::string(kMask) + "@";
    out += host;
    if (const auto port = url_part(parsed, CURLUPART_PORT)) out += ":" + *port;
    const std::string path = url_part(parsed, CURLUPART_PATH).value_or("/");
    if (path != "/")
        out += "/***";
    else if (gives_root(url))
        out += "/";
    if (const auto query = url_part(parsed, CURLUPART_QUERY))
        out += "?" + std::string(query->empty() ? "" : kMask);
    if (const auto fragment = url_part(parsed, CURLUPART_FRAGMENT))
        out += "#" + std::string(fragment->empty() ? "" : kMask);
    return out;
}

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
    return shows_as_typed(text) ? std::string(text) : redact_url(text);
}

std::vector<std::string> secret_parts(std::string_view url) {
    std::vector<std::string> out;
    const auto keep = [&out](std::optional<std::string> text) {
        if (text && !text->empty() && std::ranges::find(out, *text) == out.end())
            out.push_back(std::move(*text));
    };
    const auto keep_both = [&keep](std::string_view text) {
        keep(std::string(text));
        keep(percent_decoded(text));
    };
    // The path as written, dot segments and all.
    const Parsed parsed = parse(url, CURLU_PATH_AS_IS);
    if (parsed == nullptr) {
        size_t rest = scheme_length(url);
        if (rest > 0) rest = std::min(url.find_first_not_of("/\\", rest + 1), url.size());
        const std::string_view refused = url.substr(rest);
        keep(std::string(refused));
        // A line may hold the value split where it holds a blank or a control.
        for (const std::string_view run : pieces(refused, [](char c) { return blank_or_control(c); }))
            keep(std::string(run));
        return out;
    }
    const auto user = url_part(parsed, CURLUPART_USER);
    const auto password = url_part(parsed, CURLUPART_PASSWORD);
    if (user && password) keep(*user + ":" + *password);
    for (const CURLUPart which : {CURLUPART_USER, CURLUPART_PASSWORD, CURLUPART_OPTIONS, CURLUPART_PATH,
                                  CURLUPART_QUERY, CURLUPART_FRAGMENT}) {
        const auto text = url_part(parsed, which);
        if (which == CURLUPART_PATH && text == "/") continue;
        keep(text);
        keep(url_part(parsed, which, CURLU_URLDECODE));
        if (!text) continue;
        // A node may echo one part of the path or the query: each segment, each value.
        if (which == CURLUPART_PATH)
            for (const std::string_view segment : pieces(*text, [](char c) { return c == '/'; }))
                keep_both(segment);
        if (which == CURLUPART_QUERY)
            for (const std::string_view item : pieces(*text, [](char c) { return c == '&'; }))
                keep_both(item.substr(item.find('=') == std::string_view::npos ? 0 : item.find('=') + 1));
    }
    return out;
}

}  // namespace velkor_http
