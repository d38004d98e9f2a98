/*
 * Prepares text for lines of output: it cuts by whole characters, trims spaces and tabs, and
 * escapes what a terminal would act on. guard_text walks its input one UTF-8 character at a time
 * with decode_front, and guarded_piece turns each character into the piece that is written. The
 * walk stops with a size note once the next piece would pass kGuardLimit. plain lets printable
 * ASCII within the limit skip that walk. first_chars and trim return views into their input, so
 * the input must outlive the result.
 */
#include "tools/velkor/text.hpp"

#include <fmt/format.h>

#include <cstdint>

#include "sdk/base/utf8.hpp"

namespace velkor {

namespace {

// What the guard writes for the character `front` read at `text`'s start: one stray byte when it
// is ill-formed.
std::string guarded_piece(std::string_view text, const zelora_base::utf8::Decoded& front) {
    if (!front.valid) return fmt::format("\\x{:02x}", static_cast<uint8_t>(text[0]));
    const char32_t c = front.code_point;
    if (c == '\n') return "\\n";
    if (c == '\r') return "\\r";
    if (c == '\t') return "\\t";
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F))  // C0, DEL, C1
        return fmt::format("\\u{{{:x}}}", static_cast<uint32_t>(c));
    return std::string(text.substr(0, front.length));
}

// Printable ASCII throughout: text the guard passes as it is.
bool plain(std::string_view text) {
    for (char c : text)
        if (static_cast<uint8_t>(c) < 0x20 || static_cast<uint8_t>(c) >= 0x7F) return false;
    return true;
}

}  // namespace

std::string_view first_chars(std::string_view text, size_t count) {
    size_t end = 0;
    // Each step takes one byte and then every continuation byte (10xxxxxx) after it:
    // "h\xc3\xa9llo" with count 2 ends at 3.
    for (size_t taken = 0; end < text.size() && taken < count; ++taken) {
        ++end;
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
    }
    return text.substr(0, end);
}

std::string_view trim(std::string_view text) {
    constexpr std::string_view kBlanks = " \t";
    const size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

std::string guard_text(std::string_view text) {
    if (text.size() <= kGuardLimit && plain(text)) return std::string(text);
    std::string out;
    for (size_t at = 0; at < text.size();) {
        const auto front = zelora_base::utf8::decode_front(text.substr(at));
        const std::string piece = guarded_piece(text.substr(at), front);
        // The limit covers only the escaped text, and the note is added after it. So 511 "a" then
        // "\n" keeps the 511 "a", because "\\n" would make 513 bytes.
        if (out.size() + piece.size() > kGuardLimit) {
            out += fmt::format("... ({} bytes)", text.size());
            return out;
        }
        out += piece;
        // An ill-formed byte was written alone as "\x..", so the walk resumes at the very next
        // byte.
        at += front.valid ? front.length : 1;
    }
    return out;
}

}  // namespace velkor
