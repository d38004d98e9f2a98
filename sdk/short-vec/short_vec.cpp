/*
 * Implements the compact-u16 length. `encode_len` writes 7 bits per byte, low group first.
 * `decode_len` reads at most three bytes and refuses truncated, non-shortest and over-65535 forms.
 * `serialized_size` predicts the prefix length that `encode_len` will emit.
 */
#include "sdk/short-vec/short_vec.hpp"

namespace zelora_short_vec {

std::string EncodeError::display() const { return "length larger than u16"; }
std::string EncodeError::debug() const { return "LengthLargerThanU16"; }

void encode_len(uint16_t value, std::vector<uint8_t>& out) {
    // Example: 300 is 0x12c; the first byte is (0x12c & 0x7f) | 0x80 = 0xac, the rest is 300 >> 7
    // = 2, so the form is {0xac, 0x02}.
    unsigned rest = value;
    while (rest >= 0x80) {
        out.push_back(static_cast<uint8_t>((rest & 0x7f) | 0x80));
        rest >>= 7;
    }
    out.push_back(static_cast<uint8_t>(rest));
}

std::expected<std::pair<uint16_t, size_t>, DecodeError> decode_len(std::span<const uint8_t> bytes) {
    uint32_t value = 0;
    for (size_t i = 0; i < 3; ++i) {
        if (i >= bytes.size()) return std::unexpected(DecodeError::TooShort);
        const uint8_t b = bytes[i];
        // At most three groups are added, so the value stays below 0x200000 and fits in 32 bits
        // before the range check.
        value |= static_cast<uint32_t>(b & 0x7f) << (7 * i);
        if ((b & 0x80) == 0) {
            // A zero final byte after the first adds no bits, so a shorter form exists; e.g.
            // {0x80, 0x00} writes 0 in two bytes.
            if (i > 0 && b == 0) return std::unexpected(DecodeError::NotCanonical);
            // A third byte above 3 passes 65535: {0xff, 0xff, 0x04} is 0x3fff + (4 << 14) =
            // 0x13fff.
            if (value > 0xffff) return std::unexpected(DecodeError::Overflow);
            return std::pair{static_cast<uint16_t>(value), i + 1};
        }
        // A third byte with the continuation bit set would need a fourth byte, which no value up
        // to 65535 uses.
        if (i == 2) return std::unexpected(DecodeError::Overflow);
    }
    return std::unexpected(DecodeError::Overflow);
}

std::expected<size_t, EncodeError> serialized_size(size_t len, size_t elements_size) {
    if (len > kMaxLen) return std::unexpected(EncodeError{});
    // The limits match where `encode_len` moves to two and three bytes: 127 takes 1, 128 takes 2,
    // 16384 takes 3.
    const size_t prefix = len < 0x80 ? 1 : len < 0x4000 ? 2 : 3;
    return prefix + elements_size;
}

}  // namespace zelora_short_vec
