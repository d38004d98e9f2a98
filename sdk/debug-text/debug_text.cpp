/*
 * Builds the shared debug notation. Quoted texts walk the input one UTF-8 character at a time and
 * escape each one through a single helper. Excerpts cut an outside value to kExcerptLimit bytes
 * before quoting and append its whole length. The tuple, record, list and option builders only
 * join texts that callers have already formatted.
 */
#include "sdk/debug-text/debug_text.hpp"

#include <fmt/format.h>

#include "sdk/base/utf8.hpp"

namespace zelora_debug {
namespace {

// Escapes one code point the way debug texts show it inside quotes.
void escape(std::string& out, char32_t c, char quote) {
    // The named escapes come first, so a backslash or newline never reaches the generic
    // control-character branch below.
    switch (c) {
        case U'\\':
            out += "\\\\";
            return;
        case U'\n':
            out += "\\n";
            return;
        case U'\r':
            out += "\\r";
            return;
        case U'\t':
            out += "\\t";
            return;
        case U'\0':
            out += "\\0";
            return;
        default:
            break;
    }
    // Only the current quote character is escaped, so a single quote passes through quoted and a
    // double quote through quoted_char.
    if (c == static_cast<char32_t>(quote)) {
        out += '\\';
        out += quote;
        return;
    }
    if (c < 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0)) {
        out += fmt::format("\\u{{{:x}}}", static_cast<unsigned>(c));
        return;
    }
    zelora_base::utf8::append(out, c);
}

}  // namespace

std::string quoted(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    // Advances by each decoded character's length, so a multi-byte character is escaped once, as a
    // whole.
    for (size_t i = 0; i < text.size();) {
        const auto character = zelora_base::utf8::decode_front(text.substr(i));
        escape(out, character.code_point, '"');
        i += character.length;
    }
    out += '"';
    return out;
}

std::string_view excerpt_part(std::string_view text) { return zelora_base::utf8::front(text, kExcerptLimit); }

std::string excerpt_note(std::string_view text) {
    const size_t shown = excerpt_part(text).size();
    // A text within the limit is shown whole and gets no note.
    if (shown == text.size()) return {};
    return fmt::format(" (first {} of {} bytes)", shown, text.size());
}

std::string excerpt(std::string_view text) {
    return zelora_base::utf8::to_valid(excerpt_part(text)) + excerpt_note(text);
}

// Escaping happens after the cut, so the limit counts source bytes and the quoted text can be
// longer than the first number in the note.
std::string quoted_excerpt(std::string_view text) { return quoted(excerpt_part(text)) + excerpt_note(text); }

std::string quoted_char(char32_t c) {
    std::string out = "'";
    escape(out, c, '\'');
    out += '\'';
    return out;
}

std::string tuple(std::string_view name, std::initializer_list<std::string_view> fields) {
    std::string out(name);
    // No fields gives the bare name, not Name().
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

// The text is inserted as given; the caller quotes it if it is a string.
std::string option(const std::optional<std::string>& text) { return text ? "Some(" + *text + ")" : "None"; }

}  // namespace zelora_debug
