#pragma once
// Compact-u16 length prefix: the value in 7-bit groups, least significant first, the high bit of each
// byte set when another byte follows; one to three bytes for 0..65535. Decoding accepts only the
// shortest form.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

namespace zelora_short_vec {

enum class DecodeError { TooShort, Overflow, NotCanonical };

//! Appends the compact form of `value`.
void encode_len(uint16_t value, std::vector<uint8_t>& out);
//! Reads a compact length from the front of `bytes`; gives the value and the number of bytes read.
std::expected<std::pair<uint16_t, size_t>, DecodeError> decode_len(std::span<const uint8_t> bytes);

}  // namespace zelora_short_vec
