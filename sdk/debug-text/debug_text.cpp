#include "sdk/debug-text/debug_text.hpp"

#include <fmt/format.h>

namespace zelora_debug {
namespace {

// Escapes one code point the way debug texts show it inside quotes.
void escape(std::string& out, char32_t c, char quote) {
    switch (c) {
        case U'\\': out += "\\\\"; return;
        case U'\n': out += "\\n"; return;
        case U'\r': out += "\\r"; return;
        case U'\t': out += "\\t"; return;
        case U'\0': out += "\\0"; return;
        default: break;
    }
    if (c == static_cast<char32_t>(quote)) {
        out += '\\';
        out += quote;
        return;
    }
    if (c < 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0)) {
        out += fmt::format("\\u{{{:x}}}", static_cast<unsigned>(c));
        return;
    }
    // Re-encode as UTF-8.
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xc0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xe0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (c & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (c & 0x3f));
    }
}

// Decodes one UTF-8 sequence at text[i]; an invalid byte decodes as U+FFFD and advances by one.
char32_t next_code_point(std::string_view text, size_t& i) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    auto cont = [&](size_t k) -> int {
        if (i + k >= text.size()) return -1;
        const auto b = static_cast<unsigned char>(text[i + k]);
        return (b & 0xc0) == 0x80 ? (b & 0x3f) : -1;
    };
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int len = 0;
    char32_t c = 0;
    if ((b0 & 0xe0) == 0xc0) {
        len = 2, c = b0 & 0x1f;
    } else if ((b0 & 0xf0) == 0xe0) {
        len = 3, c = b0 & 0x0f;
    } else if ((b0 & 0xf8) == 0xf0) {
        len = 4, c = b0 & 0x07;
    } else {
        ++i;
        return 0xfffd;
    }
    for (int k = 1; k < len; ++k) {
        const int v = cont(static_cast<size_t>(k));
        if (v < 0) {
            ++i;
            return 0xfffd;
        }
        c = (c << 6) | static_cast<char32_t>(v);
    }
    i += static_cast<size_t>(len);
    return c;
}

}  // namespace

std::string quoted(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (size_t i = 0; i < text.size();) escape(out, next_code_point(text, i), '"');
    out += '"';
    return out;
}

std::string quoted_char(char32_t c) {
    std::string out = "'";
    escape(out, c, '\'');
    out += '\'';
    return out;
}

std::string tuple(std::string_view name, std::initializer_list<std::string_view> fields) {
    std::string out(name);
    if (fields.size() == 0) return out;
    out += '(';
    bool first = true;
    for (auto f : fields) {
        if (!first) out += ", ";
        first = false;
        out += f;
    }
    out += ')';
    return out;
}

std::string record(std::string_view name,
                   std::initializer_list<std::pair<std::string_view, std::string_view>> fields) {
    std::string out(name);
    if (fields.size() == 0) return out;
    out += " { ";
    bool first = true;
    for (auto& [key, value] : fields) {
        if (!first) out += ", ";
        first = false;
        out += key;
        out += ": ";
        out += value;
    }
    out += " }";
    return out;
}

std::string list(std::span<const std::string> items) {
    std::string out = "[";
    for (size_t i = 0; i < items.size(); ++i) {
        if (i) out += ", ";
        out += items[i];
    }
    out += ']';
    return out;
}

std::string option(const std::optional<std::string>& text) { return text ? "Some(" + *text + ")" : "None"; }

}  // namespace zelora_debug
