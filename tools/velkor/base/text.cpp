#include "tools/velkor/base/text.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "sdk/base/utf8.hpp"

namespace velkor {

namespace {

// The characters that change what a terminal shows without showing themselves: the bidirectional
// marks, embeddings, overrides and isolates (which can make "user:***" read otherwise) and the
// line and paragraph separators.
bool invisible(char32_t c) {
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069) || c == 0x2028 || c == 0x2029;
}

// What the guard writes for the character `front` read at `text`'s start: one stray byte when it
// is ill-formed.
std::string guarded_piece(std::string_view text, const zelora_base::utf8::Decoded& front) {
    if (!front.valid) return fmt::format("\\x{:02x}", static_cast<uint8_t>(text[0]));
    const char32_t c = front.code_point;
    if (c == '\n') return "\\n";
    if (c == '\r') return "\\r";
    if (c == '\t') return "\\t";
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || invisible(c))  // C0, DEL, C1, the invisible ones
        return fmt::format("\\u{{{:x}}}", static_cast<uint32_t>(c));
    return std::string(text.substr(0, front.length));
}

// The guarded form of the character that begins at `at`, and where the next one begins.
std::pair<std::string, size_t> piece_at(std::string_view text, size_t at) {
    const auto front = zelora_base::utf8::decode_front(text.substr(at));
    return {guarded_piece(text.substr(at), front), at + (front.valid ? front.length : 1)};
}

// Appends the guarded characters of `text` from `from` on while `out` grows by at most `room` bytes;
// returns where the first character that did not fit begins (the size of `text` when all did).
size_t append_guarded(std::string& out, std::string_view text, size_t from, size_t room) {
    const size_t limit = out.size() + room;
    size_t at = from;
    while (at < text.size()) {
        auto [piece, next] = piece_at(text, at);
        if (out.size() + piece.size() > limit) break;
        out += piece;
        at = next;
    }
    return at;
}

bool continuation(char byte) { return (static_cast<uint8_t>(byte) & 0xC0) == 0x80; }

// A place at or shortly before `at` where the guard, reading `text` from its start, begins a
// character; `floor` is one such place and the answer is not below it. Every byte but a
// continuation byte begins one, and so does a place after three continuation bytes, since a
// well-formed sequence is at most four bytes long.
size_t character_start(std::string_view text, size_t floor, size_t at) {
    if (at == text.size() || !continuation(text[at])) return at;
    for (size_t back = 1; back <= 3 && back <= at - floor; ++back) {
        const size_t place = at - back;
        if (place == floor || !continuation(text[place])) return place;
    }
    return at;
}

// The longest end of the guarded form of `text` from `from` (where a character begins) that fits
// in `room` bytes, cut before a whole character.
std::string guarded_tail(std::string_view text, size_t from, size_t room) {
    // A character's guarded form is never shorter than its bytes, so the characters that fit lie
    // within the last `room` bytes.
    const size_t start = character_start(text, from, text.size() - std::min(text.size() - from, room));
    std::vector<std::string> pieces;
    for (size_t at = start; at < text.size();) {
        auto [piece, next] = piece_at(text, at);
        pieces.push_back(std::move(piece));
        at = next;
    }
    size_t first = pieces.size();
    size_t size = 0;
    while (first > 0 && size + pieces[first - 1].size() <= room) size += pieces[--first].size();
    std::string tail;
    tail.reserve(size);
    for (size_t i = first; i < pieces.size(); ++i) tail += pieces[i];
    return tail;
}

// Printable ASCII throughout: text the guard passes as it is.
bool plain(std::string_view text) {
    for (char c : text)
        if (static_cast<uint8_t>(c) < 0x20 || static_cast<uint8_t>(c) >= 0x7F) return false;
    return true;
}

// The guard without the secrets: escapes and the cut.
std::string guard_escaped(std::string_view text) {
    if (text.size() <= kGuardLimit && plain(text)) return std::string(text);
    std::string whole;
    if (append_guarded(whole, text, 0, kGuardLimit) == text.size()) return whole;
    // Too long: the head and the tail share what the note leaves; what the head's last character
    // leaves unused goes to the tail.
    const std::string note = fmt::format("... ({} bytes) ...", text.size());
    const size_t room = kGuardLimit - note.size();
    std::string out;
    const size_t head_end = append_guarded(out, text, 0, room / 2);
    const std::string tail = guarded_tail(text, head_end, room - out.size());
    out += note;
    out += tail;
    return out;
}

}  // namespace

std::string_view first_chars(std::string_view text, size_t count) {
    size_t end = 0;
    for (size_t taken = 0; end < text.size() && taken < count; ++taken) {
        ++end;
        while (end < text.size() && continuation(text[end])) ++end;
    }
    return text.substr(0, end);
}

std::string_view trim(std::string_view text) {
    constexpr std::string_view kBlanks = " \t";
    const size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

std::string hex_prefix(std::span<const uint8_t> bytes, size_t count) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes.first(std::min(count, bytes.size()))) {
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 0xf]);
    }
    return out;
}

std::string guard_text(std::string_view text, const SecretRegistry& secrets) {
    if (secrets.empty()) return guard_escaped(text);
    return secrets.mask(guard_escaped(secrets.mask(text)));
}

std::string guard_lines(std::string_view text, const SecretRegistry& secrets) {
    std::string out;
    for (size_t start = 0;;) {
        const size_t end = text.find('\n', start);
        out += guard_text(
            text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start),
            secrets);
        if (end == std::string_view::npos) return out;
        out += '\n';
        start = end + 1;
    }
}

}  // namespace velkor
