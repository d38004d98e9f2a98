#include "tools/velkor/text.hpp"

#include <fmt/format.h>

#include <cstdint>

namespace velkor {

namespace {

// The length of the well-formed UTF-8 sequence at the start of `text`, 0 when there is none.
size_t utf8_length(std::string_view text) {
    const auto byte = [&text](size_t i) { return static_cast<uint8_t>(text[i]); };
    const uint8_t lead = byte(0);
    if (lead < 0x80) return 1;
    size_t length = 0;
    uint8_t low = 0x80;
    uint8_t high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        return 0;
    }
    if (text.size() < length) return 0;
    if (byte(1) < low || byte(1) > high) return 0;
    for (size_t i = 2; i < length; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
    return length;
}

// What the guard writes for the sequence of `length` bytes (0: one stray byte) at `text`'s start.
std::string guarded_piece(std::string_view text, size_t length) {
    const auto lead = static_cast<uint8_t>(text[0]);
    if (length == 0) return fmt::format("\\x{:02x}", lead);
    if (length == 1) {
        if (lead == '\n') return "\\n";
        if (lead == '\r') return "\\r";
        if (lead == '\t') return "\\t";
        if (lead < 0x20 || lead == 0x7F) return fmt::format("\\u{{{:x}}}", lead);
        return std::string(text.substr(0, 1));
    }
    if (length == 2 && lead == 0xC2 && static_cast<uint8_t>(text[1]) <= 0x9F)  // C1: U+0080..U+009F
        return fmt::format("\\u{{{:x}}}", static_cast<uint8_t>(text[1]));
    return std::string(text.substr(0, length));
}

bool plain(std::string_view text) {
    for (char c : text)
        if (static_cast<uint8_t>(c) < 0x20 || static_cast<uint8_t>(c) >= 0x7F) return false;
    return true;
}

}  // namespace

std::string_view first_chars(std::string_view text, size_t count) {
    size_t end = 0;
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
        const size_t length = utf8_length(text.substr(at));
        const std::string piece = guarded_piece(text.substr(at), length);
        if (out.size() + piece.size() > kGuardLimit) {
            out += fmt::format("... ({} bytes)", text.size());
            return out;
        }
        out += piece;
        at += length == 0 ? 1 : length;
    }
    return out;
}

}  // namespace velkor
