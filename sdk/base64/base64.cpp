/*
 * Encodes and decodes standard padded base64. Encoding packs each three bytes into a 24-bit value
 * and emits four six-bit alphabet characters, padding a short last group. Decoding maps characters
 * back through a 256-entry table built at compile time from the same alphabet, so both directions
 * share one alphabet.
 */
#include "sdk/base64/base64.hpp"

#include <array>

namespace zelora_base64 {

namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Marks bytes outside the alphabet; 0xff cannot be a six-bit value, which is at most 63.
constexpr uint8_t kInvalid = 0xff;

// The six-bit value of each alphabet character; kInvalid for every other byte.
constexpr std::array<uint8_t, 256> kValues = [] {
    std::array<uint8_t, 256> table{};
    table.fill(kInvalid);
    for (size_t i = 0; i < kAlphabet.size(); ++i)
        table[static_cast<uint8_t>(kAlphabet[i])] = static_cast<uint8_t>(i);
    return table;
}();

}  // namespace

std::string encode(std::span<const uint8_t> bytes) {
    std::string out;
    // Every started group of three bytes yields four characters: 4 bytes reserve 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const uint32_t v = (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    const size_t rest = bytes.size() - i;
    if (rest > 0) {
        // Worked example: the single byte 0x66 gives v = 0x660000, so v >> 18 = 25 ('Z') and (v >>
        // 12) & 63 = 32 ('g'), then "==" for "Zg==".
        uint32_t v = uint32_t{bytes[i]} << 16;
        if (rest == 2) v |= uint32_t{bytes[i + 1]} << 8;
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::optional<std::vector<uint8_t>> decode(std::string_view text) {
    // Only the padded form is accepted, so the length must be a multiple of four.
    if (text.size() % 4 != 0) return std::nullopt;
    std::vector<uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        size_t padding = 0;
        // Padding is looked for only in the last group; a '=' anywhere else fails the table lookup
        // as an invalid character.
        if (last && text[i + 3] == '=') padding = text[i + 2] == '=' ? 2 : 1;
        uint32_t group = 0;
        for (size_t k = 0; k < 4 - padding; ++k) {
            const uint8_t value = kValues[static_cast<uint8_t>(text[i + k])];
            if (value == kInvalid) return std::nullopt;
            group = group << 6 | value;
        }
        // Shifts zeros in for the missing characters so the bytes sit at bits 23..16, 15..8 and
        // 7..0, as in a full group.
        group <<= 6 * padding;
        // Bits the padding leaves unused must be zero.
        if ((padding == 2 && (group & 0xffff) != 0) || (padding == 1 && (group & 0xff) != 0))
            return std::nullopt;
        // Worked example: "Zg==" gives (25 << 6 | 32) << 12 = 0x660000, one byte 0x66; "Zh=="
        // leaves 0x1000 in the low bits and is refused above.
        out.push_back(static_cast<uint8_t>(group >> 16));
        if (padding < 2) out.push_back(static_cast<uint8_t>(group >> 8));
        if (padding < 1) out.push_back(static_cast<uint8_t>(group));
    }
    return out;
}

}  // namespace zelora_base64
