#pragma once
// Base64 with the standard alphabet "A-Za-z0-9+/" and "=" padding: each group of three bytes
// becomes four characters of six bits each, big-endian; a last group of one or two bytes is padded
// to four characters with "==" or "=". The text form of transactions sent to a node and of account
// data in its replies.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zelora_base64 {

//! The padded text of `bytes`.
std::string encode(std::span<const uint8_t> bytes);

//! The bytes of a text in the canonical padded form only; none for a character outside the
//! alphabet (whitespace included), a length that is not a multiple of 4, padding anywhere but at
//! the end of the last group, or non-zero bits in the last character's unused part. So every byte
//! string has exactly one text.
std::optional<std::vector<uint8_t>> decode(std::string_view text);

}  // namespace zelora_base64
