/*
 * Implements the 32-byte hash's conversions: from a raw byte span of exactly the right size, from
 * base58 text through the fixed-size decoder, and to base58 text through a stack buffer that
 * display and debug share.
 */
#include "sdk/hash/hash.hpp"

#include <algorithm>

#include "sdk/base58/base58.hpp"

namespace zelora_hash {

std::string debug(HashParseError error) {
    switch (error) {
        case HashParseError::WrongLength:
            return "WrongLength";
        case HashParseError::InvalidBase58:
            return "InvalidBase58";
    }
    return {};
}

// Any length other than 32 is refused before copying, so the copy never runs past the array.
std::optional<Hash> Hash::try_from(std::span<const uint8_t> bytes) {
    if (bytes.size() != kHashBytes) return std::nullopt;
    std::array<uint8_t, kHashBytes> out;
    std::copy(bytes.begin(), bytes.end(), out.begin());
    return Hash(out);
}

std::expected<Hash, HashParseError> Hash::from_str(std::string_view text) {
    const auto bytes = zelora_base58::decode_exact<kHashBytes>(text, kMaxBase58Len);
    // decode_exact reports a length failure with an empty error and a decoder failure with a
    // filled one; these map to WrongLength and InvalidBase58. So 44 '1's (44 zero bytes, too many
    // for the buffer) give InvalidBase58, while 45 characters give WrongLength.
    if (!bytes)
        return std::unexpected(bytes.error() ? HashParseError::InvalidBase58 : HashParseError::WrongLength);
    return Hash(*bytes);
}

size_t Hash::write_base58(std::span<char, kMaxBase58Len> out) const {
    return zelora_base58::encode_into(bytes_, out);
}

// The text is written into a 44-byte stack array and copied out only up to the returned length.
std::string Hash::display() const {
    std::array<char, kMaxBase58Len> text;
    return std::string(text.data(), write_base58(text));
}

std::string Hash::debug() const { return display(); }

}  // namespace zelora_hash
