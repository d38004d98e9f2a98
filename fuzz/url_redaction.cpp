// The URL masking every URL and every quoted argument passes on its way out, and the secret
// registry of the output guard. The input is read twice: as one text, and as lines that give the
// parts of a URL and the texts around it.
//
// Properties, on the text as it comes: redact_url, redact_urls and redact_url_or_path each change
// nothing when run on their own output; and once the secret parts of the text (read as a URL)
// are registered, no registered secret survives the guard, in the text itself, in a reason that
// quotes it, or in its masked forms.
//
// On a URL put together here from a scheme, optional user information, a host, an optional port,
// and an optional path, query and fragment (each line holds one part, the characters that would
// end the part or that the parser refuses dropped): redact_url gives exactly the URL's scheme,
// "://", "***@" for the user information, the host and ":" with the port, then "/***" for a path
// ("/" for a lone "/"), "?***" for a query and "#***" for a fragment ("?" kept bare when empty);
// so no byte of the user information, the path, the query or the fragment survives, and the
// scheme, the host and the port stay; each of its secret parts of six bytes or more is masked by
// the guard once registered. redact_urls on the URL between two texts, each parted from it by a
// blank or a quote and holding no "://", masks the URL as redact_url does and leaves both texts as
// they are. redact_url_or_path shows a file path as typed (a first segment "" (the second character
// no '/'), ".", ".." or "~", then segments of characters the allow-list takes) and masks the same
// segments behind a host as redact_url does: the host alone stays. And on a URL mistyped or
// without its scheme ("//host/KEY", "http:/host/KEY", "http//host/KEY", "https:\\host\KEY",
// "host:123456/KEY", with user information or without) whose secrets are its only upper-case
// letters, redact_url_or_path shows none of them.

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz.hpp"
#include "http-client/url.hpp"
#include "tools/velkor/base/text.hpp"

namespace {

using velkor_http::redact_url;
using velkor_http::redact_url_or_path;
using velkor_http::redact_urls;
using velkor_http::secret_parts;

// The input's lines; missing ones are empty.
struct Lines {
    std::vector<std::string_view> lines;
    std::string_view operator[](size_t i) const { return i < lines.size() ? lines[i] : std::string_view(); }
};

Lines split_lines(std::string_view text) {
    Lines out;
    for (;;) {
        const size_t end = text.find('\n');
        out.lines.push_back(text.substr(0, end));
        if (end == std::string_view::npos) return out;
        text.remove_prefix(end + 1);
    }
}

// `text` without the characters of `dropped`.
std::string without(std::string_view text, std::string_view dropped) {
    std::string out;
    for (char c : text)
        if (dropped.find(c) == std::string_view::npos) out += c;
    return out;
}

// What ends a URL inside a text: a blank or a quote (the line end is the lines' separator).
constexpr std::string_view kEnds = " \t\r\v\f\"'";

// An optional part: present when its line is not empty, its text the line after the first character.
struct Part {
    bool present = false;
    std::string text;
};

Part part(std::string_view line, std::string_view dropped) {
    if (line.empty()) return {};
    return {true, without(line.substr(1), dropped)};
}

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::string lower(std::string_view text) {
    std::string out(text);
    std::ranges::transform(
        out, out.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return out;
}

bool is_scheme_char(char c) {
    return is_alpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// A scheme from a line: its scheme characters, after a letter.
std::string scheme(std::string_view line) {
    std::string out;
    for (char c : line)
        if (is_scheme_char(c) && (!out.empty() || is_alpha(c))) out += c;
    return out.empty() ? std::string("https") : out;
}

// A text from a line with no "://" in it, so that no URL starts inside it.
std::string plain_text(std::string_view line) {
    std::string out(line);
    for (size_t at = out.find("://"); at != std::string::npos; at = out.find("://")) out.erase(at, 1);
    return out;
}

// A word of letters, digits and '-' from a line (a host label, a first path segment).
std::string word(std::string_view line, std::string_view fallback) {
    std::string out;
    for (char c : line)
        if (is_alpha(c) || (c >= '0' && c <= '9') || c == '-') out += c;
    return out.empty() ? std::string(fallback) : out;
}

struct Url {
    std::string scheme;
    Part user;
    std::string host;
    Part port;
    Part path;
    Part query;
    Part fragment;

    std::string authority() const {
        std::string out;
        if (user.present) out += user.text + "@";
        out += host;
        if (port.present) out += ":" + port.text;
        return out;
    }
    std::string tail() const {
        std::string out;
        if (path.present) out += "/" + path.text;
        if (query.present) out += "?" + query.text;
        if (fragment.present) out += "#" + fragment.text;
        return out;
    }
    std::string text() const { return scheme + "://" + authority() + tail(); }

    // The URL as redact_url must show it.
    std::string masked() const {
        std::string out = scheme + "://";
        if (user.present) out += "***@";
        out += host;
        if (port.present) out += ":" + port.text;
        if (path.present) out += path.text.empty() ? "/" : "/***";
        if (query.present) out += query.text.empty() ? "?" : "?***";
        if (fragment.present && !fragment.text.empty()) out += "#***";
        return out;
    }
};

// What libcurl's parser refuses or reads otherwise in a part: blanks, controls, quotes and the
// characters that end a part; '.' too, so that no dot segment is folded away.
constexpr std::string_view kNeverInParts = " \t\r\v\f\"'<>\\^`{|}%.";

bool is_plain_byte(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte > 0x20 && byte < 0x7F && kNeverInParts.find(c) == std::string_view::npos;
}

std::string plain(std::string_view text, std::string_view dropped) {
    std::string out;
    for (char c : text)
        if (is_plain_byte(c) && dropped.find(c) == std::string_view::npos) out += c;
    return out;
}

Part plain_part(std::string_view line, std::string_view dropped) {
    if (line.empty()) return {};
    return {true, plain(line.substr(1), dropped)};
}

// The URL of lines 0 to 6, of characters the parser takes in each part as they are.
Url url_from(const Lines& lines) {
    Url url;
    // At most 16 characters; "file" URLs have no user information or host of this kind.
    url.scheme = lower(scheme(lines[0])).substr(0, 16);
    if (url.scheme == "file") url.scheme = "https";
    url.user = plain_part(lines[1], "/?#@;[]");
    // Labels that start with a letter, so that no host reads as an IPv4 address in another form.
    url.host = "n" + word(lower(lines[2]), "ode") + ".e" +
               word(lower(lines[2].substr(lines[2].size() / 2)), "xample");
    url.port = part(lines[3], "");
    std::erase_if(url.port.text, [](char c) { return c < '0' || c > '9'; });
    url.port.text = url.port.text.substr(0, 4);
    url.port.text.erase(0, std::min(url.port.text.find_first_not_of('0'), url.port.text.size()));
    if (url.port.text.empty()) url.port.present = false;
    url.path = plain_part(lines[4], "?#");
    url.query = plain_part(lines[5], "#");
    url.fragment = plain_part(lines[6], "#");
    return url;
}

void check_idempotent(std::string_view text) {
    const std::string url = redact_url(text);
    VELKOR_ASSERT(redact_url(url) == url, "redact_url changed its own output");
    const std::string urls = redact_urls(text);
    VELKOR_ASSERT(redact_urls(urls) == urls, "redact_urls changed its own output");
    const std::string either = redact_url_or_path(text);
    VELKOR_ASSERT(redact_url_or_path(either) == either, "redact_url_or_path changed its own output");
}

// No registered secret part of `url` survives the guard, in any of `texts`.
void check_registered(std::string_view url, const std::vector<std::string>& texts) {
    velkor::SecretRegistry secrets;
    std::vector<std::string> registered;
    for (const std::string& part : secret_parts(url))
        if (secrets.add(part)) registered.push_back(part);
    for (const std::string& text : texts) {
        const std::string guarded = velkor::guard_text(text, secrets);
        for (const std::string& secret : registered)
            VELKOR_ASSERT(guarded.find(secret) == std::string::npos,
                          "a registered secret survived the guard");
    }
}

void check_url(const Lines& lines) {
    const Url url = url_from(lines);
    const std::string text = url.text();
    const std::string masked = redact_url(text);
    VELKOR_ASSERT(masked == url.masked(),
                  "a URL shows other than its scheme, host and port, the rest masked");
    VELKOR_ASSERT(redact_url_or_path(text) == masked, "a URL passed as an argument shows otherwise");
    // Each part of six bytes or more is registered, and none shows through the guard.
    const std::vector<std::string> parts = secret_parts(text);
    for (const Part* part : {&url.path, &url.query, &url.fragment}) {
        const std::string written = part == &url.path ? "/" + part->text : part->text;
        VELKOR_ASSERT(!part->present || written.size() < velkor::kMinSecretBytes ||
                          std::ranges::find(parts, written) != parts.end(),
                      "a part of a URL is not among its secret parts");
    }
    check_registered(text, {text, "reason '" + text + "'", url.authority() + url.tail()});

    // The URL inside a text, between two texts parted from it by a blank or a quote.
    const std::string before = plain_text(lines[7]);
    const std::string after = plain_text(lines[8]);
    const std::string_view separators = kEnds;
    const char open = separators[lines[9].size() % separators.size()];
    const char close = separators[lines[10].size() % separators.size()];
    const std::string around = before + open + text + close + after;
    const std::string expected = before + open + masked + close + after;
    VELKOR_ASSERT(redact_urls(around) == expected,
                  "a URL in a text is masked otherwise, or the text around it changed");
    check_idempotent(around);
}

void check_paths(const Lines& lines) {
    // A file path: it starts with "/" (a second '/' would make it "//host"), "./", "../" or "~/",
    // and holds only what the allow-list takes.
    std::string segments = plain(lines[13], ":@?#;");
    const std::string firsts[] = {"", ".", "..", "~"};
    const std::string& first = firsts[lines[11].size() % std::size(firsts)];
    if (first.empty()) segments.erase(0, segments.find_first_not_of('/'));
    segments.insert(0, "/");
    const std::string path = first + segments;
    VELKOR_ASSERT(redact_url_or_path(path) == path, "a file path does not show as typed");
    VELKOR_ASSERT(redact_urls(path) == path, "a file path in a text does not show as typed");

    // The same segments behind a host (a name, with a final dot, with a port; a word; labels with
    // an empty one between): the host alone shows.
    const std::string label = "n" + word(lower(lines[12]), "ode");
    const std::string name = label + ".e" + word(lower(lines[14]), "xample");
    const std::string port = ":" + std::to_string(lines[16].size() % 65536);
    const std::string hosts[] = {name,         name + ".", name + port,
                                 label + port, label,      label + "..e" + word(lower(lines[14]), "xample")};
    const std::string& host = hosts[lines[15].size() % std::size(hosts)];
    const std::string with_host = host + segments;
    const std::string masked = redact_url_or_path(with_host);
    VELKOR_ASSERT(masked == redact_url(with_host), "a path behind a host is not masked as a URL");
    VELKOR_ASSERT(masked == host + (segments.size() > 1 ? "/***" : "/"),
                  "a path behind a host shows more than the host");
}

bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }

// A URL mistyped, or without its scheme: a lead (none, a scheme missing its "//" or its ':', slashes
// or backslashes), optional user information, a host, then a path, query or fragment. Its secrets
// are the only upper-case letters (from lines 17 to 20), and no byte of them may show.
void check_mistyped(const Lines& lines) {
    const std::string leads[] = {
        "",        "//",        "\\\\",   "/\\",   "http:/",   "http//",    "https:\\\\",
        "http:\\", "https:/\\", "https:", "http:", "https://", "git+ssh://"};
    const std::string& lead = leads[lines[17].size() % std::size(leads)];
    std::string label = word(lines[18], "node");
    std::ranges::transform(label, label.begin(),
                           [](char c) { return is_upper(c) ? static_cast<char>(c - 'A' + 'a') : c; });
    const std::string hosts[] = {label, label + ".example", label + "..example", label + ":123456",
                                 "[" + label + "]:8899"};
    const std::string& host = hosts[lines[18].size() % std::size(hosts)];
    // The secrets: every character of line 19 but '/', '\', '?', '#' and '@' as an upper-case letter.
    std::string tail;
    for (char c : lines[19])
        tail += std::string_view("/\\?#@").find(c) != std::string_view::npos
                    ? c
                    : static_cast<char>('A' + static_cast<uint8_t>(c) % 26);
    if (tail.empty() || std::string_view("/\\?#").find(tail.front()) == std::string_view::npos)
        tail.insert(tail.begin(), "/\\?#"[lines[20].size() % 4]);
    const std::string user = lines[20].empty() ? "" : "USER:" + std::string(lines[20].size() % 8, 'P') + "@";
    const std::string text = lead + user + host + tail;
    for (const std::string& masked : {redact_url_or_path(text), redact_url(text)})
        VELKOR_ASSERT(std::ranges::none_of(masked, is_upper), "a mistyped URL shows a byte of its secrets");
    check_idempotent(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = velkor_fuzz::as_text(data, size);
    check_idempotent(text);
    check_registered(text, {std::string(text), "Unsupported proxy syntax in '" + std::string(text) + "'",
                            redact_url(text), redact_url_or_path(text)});
    const Lines lines = split_lines(text);
    check_url(lines);
    check_paths(lines);
    check_mistyped(lines);
    return 0;
}
