/*
 * Sizes and writes compact-u16 lengths: compact_len_size gives the bytes an encoded length will
 * take, and write_compact_len appends it through the short-vec encoder.
 */
#include "sdk/program/message/wire.hpp"

#include "sdk/base/stop.hpp"
#include "sdk/short-vec/short_vec.hpp"

namespace zelora_program::message {

std::string EncodeError::display() const { return "length larger than u16"; }
std::string EncodeError::debug() const { return "LengthLargerThanU16"; }

std::expected<size_t, EncodeError> compact_len_size(size_t len) {
    if (len > kMaxCompactLen) return std::unexpected(EncodeError{});
    // Each byte carries seven bits of the length, so 127 takes one byte, 200 takes two and 20000
    // takes three.
    if (len < 0x80) return 1;
    if (len < 0x4000) return 2;
    return 3;
}

void write_compact_len(size_t len, std::vector<uint8_t>& out) {
    VELKOR_ASSERT(len <= kMaxCompactLen, "length larger than u16");
    zelora_short_vec::encode_len(static_cast<uint16_t>(len), out);
}

}  // namespace zelora_program::message
