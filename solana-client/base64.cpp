/*
 * Converts between bytes and padded standard base64 text. Encoding packs each three bytes into a
 * 24-bit number and emits four 6-bit alphabet indices. A last group of one or two bytes is padded
 * with '='. Decoding runs this in reverse through a 256-entry table built at compile time from the
 * same alphabet, and it refuses any text that would not map back to exactly one byte string.
 */
#include "solana-client/base64.hpp"

#include <array>

namespace velkor_solana {

namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr uint8_t kInvalid = 0xff;

// Maps each alphabet byte to its index, 0 to 63, and every other byte to kInvalid, '=' included;
// no index can equal kInvalid.
constexpr std::array<uint8_t, 256> make_reverse() {
    std::array<uint8_t, 256> table{};
    table.fill(kInvalid);
    for (size_t i = 0; i < kAlphabet.size(); ++i)
        table[static_cast<uint8_t>(kAlphabet[i])] = static_cast<uint8_t>(i);
    return table;
}
constexpr std::array<uint8_t, 256> kReverse = make_reverse();

}  // namespace

std::string base64_encode(std::span<const uint8_t> bytes) {
    std::string out;
    // This is the exact output length, since every started group of three bytes becomes four
    // characters; for example, 4 bytes give 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // Packs three bytes big-endian into 24 bits, and the four shifts then take 6 bits each,
        // highest first.
        const uint32_t v = (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    const size_t rest = bytes.size() - i;
    if (rest > 0) {
        // A one-byte tail "f" (0x66) gives v = 0x660000 and indices 25 and 32, so it becomes "Zg"
        // followed by two '='.
        uint32_t v = uint32_t{bytes[i]} << 16;
        if (rest == 2) v |= uint32_t{bytes[i + 1]} << 8;
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::optional<std::vector<uint8_t>> base64_decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    size_t padding = 0;
    // Padding is counted only from the text's end, so a '=' anywhere else reaches kReverse as
    // kInvalid and is refused.
    if (!text.empty() && text.back() == '=')
        padding = text.size() >= 2 && text[text.size() - 2] == '=' ? 2 : 1;
    std::vector<uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        // Only the final group may be padded, so earlier groups always decode to three bytes.
        const bool last = i + 4 == text.size();
        const size_t pad = last ? padding : 0;
        uint32_t v = 0;
        for (size_t j = 0; j < 4; ++j) {
            const uint8_t c = static_cast<uint8_t>(text[i + j]);
            // Padded positions shift in zero bits so the byte extraction below stays aligned.
            if (j >= 4 - pad) {
                v <<= 6;
                continue;
            }
            const uint8_t d = kReverse[c];
            if (d == kInvalid) return std::nullopt;
            v = (v << 6) | d;
        }
        // Bits the padding leaves unused must be zero, so every byte string has one text.
        if ((pad == 1 && (v & 0xff) != 0) || (pad == 2 && (v & 0xffff) != 0)) return std::nullopt;
        // The first byte always exists; one '=' leaves two bytes and two '=' leave one.
        out.push_back(static_cast<uint8_t>(v >> 16));
        if (pad < 2) out.push_back(static_cast<uint8_t>(v >> 8));
        if (pad < 1) out.push_back(static_cast<uint8_t>(v));
    }
    return out;
}

}  // namespace velkor_solana
