// The key-pair file reader (the array of a key file's text). Property: it agrees with a plain
// reading written here: optional blanks, "[", numbers 0..255 in decimal without leading zeros
// separated by commas (blanks around each), "]", optional blanks; the reader keeps the first 65
// numbers of such an array and refuses everything else. A refusal leaves the buffer zeroed, and
// its text is one of the reader's fixed texts with a position, quoting nothing of the input.

#include "tools/velkor/keyfile/keypair_file.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "fuzz/fuzz.hpp"

namespace {

bool is_json_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view strip(std::string_view text) {
    while (!text.empty() && is_json_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_json_blank(text.back())) text.remove_suffix(1);
    return text;
}

// One array element: "0", or 1 to 3 digits without a leading zero, at most 255.
std::optional<uint8_t> element(std::string_view text) {
    if (text.empty() || text.size() > 3 ||
        !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    if (text.size() > 1 && text.front() == '0') return std::nullopt;
    unsigned value = 0;
    for (char c : text) value = value * 10 + static_cast<unsigned>(c - '0');
    if (value > 255) return std::nullopt;
    return static_cast<uint8_t>(value);
}

std::optional<std::vector<uint8_t>> plain_reading(std::string_view text) {
    text = strip(text);
    if (text.size() < 2 || text.front() != '[' || text.back() != ']') return std::nullopt;
    std::string_view inner = text.substr(1, text.size() - 2);
    std::vector<uint8_t> out;
    if (strip(inner).empty()) return out;
    for (;;) {
        const size_t comma = inner.find(',');
        const auto value = element(strip(inner.substr(0, comma)));
        if (!value) return std::nullopt;
        out.push_back(*value);
        if (comma == std::string_view::npos) return out;
        inner.remove_prefix(comma + 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = velkor_fuzz::as_text(data, size);
    velkor::KeypairBytes bytes;
    const auto parsed = velkor::parse_keypair_json(text, bytes);
    const auto expected = plain_reading(text);
    VELKOR_ASSERT(parsed.has_value() == expected.has_value(), "the reader and the plain reading disagree");
    if (!parsed) {
        VELKOR_ASSERT(
            bytes.bytes().empty() && std::ranges::all_of(bytes.storage(), [](uint8_t b) { return b == 0; }),
            "a refused array left bytes in the buffer");
        velkor_fuzz::check_error_text(parsed.error());
        const std::string_view error = parsed.error();
        const size_t at = error.rfind(" at line ");
        VELKOR_ASSERT(at != std::string_view::npos, "an error without its position");
        static constexpr std::array<std::string_view, 10> kTexts = {
            "EOF while parsing a value",
            "EOF while parsing a list",
            "expected value",
            "expected `,` or `]`",
            "trailing comma",
            "trailing characters",
            "invalid type: map, expected a sequence",
            "invalid type: floating point, expected u8",
            "invalid value: a negative integer, expected u8",
            "invalid value: integer above 255, expected u8"};
        VELKOR_ASSERT(std::ranges::find(kTexts, error.substr(0, at)) != kTexts.end(),
                      "an error other than the reader's fixed texts");
        return 0;
    }
    const size_t kept = std::min(expected->size(), velkor::KeypairBytes::kCapacity);
    VELKOR_ASSERT(std::ranges::equal(bytes.bytes(), std::span(*expected).first(kept)),
                  "the reader kept other numbers than the plain reading");
    return 0;
}
