#include "tools/velkor/base/text.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

#include "sdk/base/utf8.hpp"

namespace velkor {

namespace {

// The characters that change what a terminal shows without showing themselves: Unicode's format
// characters (general category Cf: the bidirectional marks, embeddings, overrides and isolates,
// which can make "user:***" read otherwise, the zero-width ones, the soft hyphen, the tag
// characters, ...) and the line and paragraph separators. The table of Cf is the one Node.js
// reads /\p{Cf}/u by (tests/generators/format_characters.mjs writes it).
bool invisible(char32_t c) {
    struct Range {
        char32_t first;
        char32_t last;
    };
    static constexpr Range kInvisible[] = {
        {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},
        {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},   {0x200B, 0x200F},   {0x2028, 0x202E},
        {0x2060, 0x2064},   {0x2066, 0x206F},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD},
        {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
        {0xE0020, 0xE007F},
    };
    if (c < kInvisible[0].first) return false;
    const auto after = std::ranges::upper_bound(kInvisible, c, {}, &Range::first);
    return c <= std::prev(after)->last;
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

// The longest text the guard reads whole: a piece that passed the guard once and the line around
// it, which may hold the note of the piece's cut.
constexpr size_t kReadWhole = 2 * kGuardLimit;

// The note of a cut of a text of `given` bytes.
std::string cut_note(size_t given) { return fmt::format("... ({} bytes) ...", given); }

// Where `text` holds the note of an earlier cut, which a second cut keeps: "... (<n> bytes) ..."
// with an n above kGuardLimit / 8 (no character's escape is eight times its size, so no text
// of fewer bytes is ever cut).
std::optional<std::string_view> earlier_note(std::string_view text) {
    constexpr std::string_view kOpen = "... (";
    constexpr std::string_view kClose = " bytes) ...";
    for (size_t at = text.find(kOpen); at != std::string_view::npos; at = text.find(kOpen, at + 1)) {
        const size_t digits = at + kOpen.size();
        const size_t end = text.find_first_not_of("0123456789", digits);
        if (end == digits || end == std::string_view::npos || end - digits > 19 ||
            text.substr(end, kClose.size()) != kClose)
            continue;
        uint64_t figure = 0;
        (void)std::from_chars(text.data() + digits, text.data() + end, figure);
        if (figure > kGuardLimit / 8) return text.substr(at, end + kClose.size() - at);
    }
    return std::nullopt;
}

// The guarded head of `head_text` and the guarded tail of `tail_text` (of what follows the head
// in `head_text` when none is given) with `note` between them, at most `kGuardLimit` bytes: the
// head takes half of what the note leaves at most, the tail the rest.
std::string cut(std::string_view head_text, std::optional<std::string_view> tail_text,
                std::string_view note) {
    const size_t room = kGuardLimit - note.size();
    std::string out;
    const size_t head_end = append_guarded(out, head_text, 0, room / 2);
    const std::string tail =
        guarded_tail(tail_text.value_or(head_text.substr(head_end)), 0, room - out.size());
    out += note;
    out += tail;
    return out;
}

// Whether a cut keeps the note of an earlier cut found in the text: only in a line formed around
// pieces that passed the guard before, so that no other text can forge the size a note gives.
enum class EarlierNote { ignore, keep };

// The guard without the secrets: escapes and the cut, whose note gives the size of the text as
// given (`given` bytes), or is the note an earlier cut left in `text` when `earlier` says so.
std::string guard_escaped(std::string_view text, size_t given, EarlierNote earlier) {
    if (text.size() <= kGuardLimit && plain(text)) return std::string(text);
    std::string whole;
    if (append_guarded(whole, text, 0, kGuardLimit) == text.size()) return whole;
    // Too long: the head and the tail share what the note leaves; what the head's last character
    // leaves unused goes to the tail. A line around a piece cut before keeps the piece's note, which
    // tells the size of the piece as given, when the caller says the line is one; a longer text is
    // no such line, and a note in it is the text's own.
    if (const auto note =
            earlier == EarlierNote::keep && text.size() <= kReadWhole ? earlier_note(text) : std::nullopt) {
        const size_t at = static_cast<size_t>(note->data() - text.data());
        return cut(text.substr(0, at), text.substr(at + note->size()), *note);
    }
    return cut(text, std::nullopt, cut_note(given));
}

// The guard of a text that holds secrets. The secrets go first, from the text as given; then the
// escapes and the cut. Of a text past `kReadWhole`, only the ends the cut keeps are read and
// masked (a secret's length more at most, and a note's at the tail), so a long text costs no more
// than a short one.
std::string guard_masked(std::string_view text, const SecretRegistry& secrets, EarlierNote earlier) {
    if (text.size() <= kReadWhole) return guard_escaped(secrets.mask(text), text.size(), earlier);
    const std::string note = cut_note(text.size());
    const size_t room = kGuardLimit - note.size();
    // Escaping makes no text shorter, so the head keeps at most `room / 2` masked bytes; and the
    // bytes of a character more, so that its last character is read whole.
    constexpr size_t kCharacter = 4;
    const MaskedEnd head = secrets.mask_head(text, room / 2 + kCharacter);
    if (head.covered == text.size()) return guard_escaped(head.text, text.size(), earlier);
    // With as much of the tail again as passes the limit, the text is sure to be cut.
    const MaskedEnd tail = secrets.mask_tail(text, head.covered, kGuardLimit + 1 - room / 2);
    if (head.covered + tail.covered == text.size())
        return guard_escaped(secrets.mask(text), text.size(), earlier);
    return cut(head.text, tail.text, note);
}

std::string guard(std::string_view text, const SecretRegistry& secrets, EarlierNote earlier) {
    if (secrets.empty()) return guard_escaped(text, text.size(), earlier);
    // Masked once more once escaped: an escape may write a secret ("\\n" of a line end).
    return secrets.mask(guard_masked(text, secrets, earlier));
}

std::string guard_each_line(std::string_view text, const SecretRegistry& secrets, EarlierNote earlier) {
    std::string out;
    for (size_t start = 0;;) {
        const size_t end = text.find('\n', start);
        out += guard(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start),
                     secrets, earlier);
        if (end == std::string_view::npos) return out;
        out += '\n';
        start = end + 1;
    }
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
    return guard(text, secrets, EarlierNote::ignore);
}

std::string guard_lines(std::string_view text, const SecretRegistry& secrets) {
    return guard_each_line(text, secrets, EarlierNote::ignore);
}

std::string guard_lines_of_pieces(std::string_view text, const SecretRegistry& secrets) {
    return guard_each_line(text, secrets, EarlierNote::keep);
}

}  // namespace velkor
