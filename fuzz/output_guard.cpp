// The output guard every log message and error text passes. Properties: the output is valid UTF-8
// without a control character (C0, DEL, C1, and the invisible bidirectional and line-breaking
// ones) and at most the guard's limit; it is the guarded text
// whole when that fits, else a head and a tail of it, each ending between two characters, with the
// note of the input's length between them and no room left for another character. The guarded
// text whole is put together here one character at a time (the guard of a single character is
// never cut), so the cut is checked apart from the escapes.

#include <string>
#include <vector>

#include "fuzz/fuzz.hpp"
#include "tools/velkor/base/text.hpp"

namespace {

// The longest guarded form of one character ("\u{202e}").
constexpr size_t kLongestPiece = 8;

bool is_control(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x2028 || c == 0x2029;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = velkor_fuzz::as_text(data, size);
    const std::string out = velkor::guard_text(text);
    velkor_fuzz::check_text(out);
    VELKOR_ASSERT(out.size() <= velkor::kGuardLimit, "the guard wrote more than its limit");
    for (size_t at = 0; at < out.size();) {
        const auto front = zelora_base::utf8::decode_front(std::string_view(out).substr(at));
        VELKOR_ASSERT(!is_control(front.code_point), "a control character passed the guard");
        at += front.length;
    }

    // The guarded text whole, and where each character's form begins in it.
    std::string whole;
    std::vector<bool> starts;
    for (size_t at = 0; at < text.size();) {
        const auto front = zelora_base::utf8::decode_front(text.substr(at));
        const size_t length = front.valid ? front.length : 1;
        const std::string piece = velkor::guard_text(text.substr(at, length));
        VELKOR_ASSERT(!piece.empty() && piece.size() <= kLongestPiece, "a character's form is out of bounds");
        starts.resize(whole.size() + 1);
        starts[whole.size()] = true;
        whole += piece;
        at += length;
    }
    starts.resize(whole.size() + 1);
    starts[whole.size()] = true;

    if (whole.size() <= velkor::kGuardLimit) {
        VELKOR_ASSERT(out == whole, "a guarded text within the limit was changed");
        return 0;
    }
    // The input may hold the note's text itself: the guard's note is the occurrence that splits the
    // output into a head and a tail of whole characters that do not overlap.
    const std::string note = "... (" + std::to_string(text.size()) + " bytes) ...";
    bool split = false;
    for (size_t at = out.find(note); at != std::string::npos && !split; at = out.find(note, at + 1)) {
        const std::string_view head = std::string_view(out).substr(0, at);
        const std::string_view tail = std::string_view(out).substr(at + note.size());
        split = whole.starts_with(head) && starts[head.size()] && whole.ends_with(tail) &&
                starts[whole.size() - tail.size()] && head.size() <= whole.size() - tail.size();
    }
    VELKOR_ASSERT(split,
                  "no note of the length splits the cut text into a head and a tail of whole characters");
    VELKOR_ASSERT(out.size() + kLongestPiece > velkor::kGuardLimit,
                  "the cut left room for another character");
    return 0;
}
