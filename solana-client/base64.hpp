#pragma once
// Base64 (RFC 4648, standard alphabet, with padding): the text form of transactions sent to a node
// and of account data in its replies.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velkor_solana {

std::string base64_encode(std::span<const uint8_t> bytes);

//! The bytes of a padded base64 text; none for a character outside the alphabet, a length that is
//! not a multiple of 4, misplaced padding, or non-zero bits in the last character's unused part.
std::optional<std::vector<uint8_t>> base64_decode(std::string_view text);

}  // namespace velkor_solana
