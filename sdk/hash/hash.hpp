#pragma once
// A 32-byte hash: the recent blockhash of a message, or a SHA-256 digest. Text form: base58 of the 32
// bytes, at most 44 characters; display and debug print the same text.

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "sdk/base58/base58.hpp"

namespace zelora_hash {

inline constexpr size_t kHashBytes = 32;
//! Longest base58 text of a hash.
inline constexpr size_t kMaxBase58Len = 44;

//! Why a text is not a hash. Callers report it in their own words, so it has no display text.
enum class HashParseError { WrongLength, InvalidBase58 };
//! The variant's name.
std::string debug(HashParseError error);

class Hash {
  public:
    //! 32 zero bytes.
    constexpr Hash() = default;
    constexpr explicit Hash(const std::array<uint8_t, kHashBytes>& bytes) : bytes_(bytes) {}
    //! The hash of exactly 32 bytes; none for any other length.
    static std::optional<Hash> try_from(std::span<const uint8_t> bytes);

    //! Parses base58 text: over 44 characters or a decoded length other than 32 is WrongLength,
    //! any decoding failure InvalidBase58.
    [[nodiscard]] static std::expected<Hash, HashParseError> from_str(std::string_view text);

    constexpr std::array<uint8_t, kHashBytes> to_bytes() const { return bytes_; }
    constexpr std::span<const uint8_t, kHashBytes> as_bytes() const { return bytes_; }

    //! Writes the base58 text into a fixed buffer; returns its length.
    size_t write_base58(std::span<char, kMaxBase58Len> out) const;
    std::string display() const;
    std::string debug() const;

    friend constexpr bool operator==(const Hash&, const Hash&) = default;

  private:
    std::array<uint8_t, kHashBytes> bytes_{};
};

}  // namespace zelora_hash

template <>
struct std::hash<zelora_hash::Hash> {
    size_t operator()(const zelora_hash::Hash& h) const noexcept {
        const auto bytes = h.as_bytes();
        return std::hash<std::string_view>{}(
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
};

// Prints the base58 text; width, fill and alignment are not applied.
template <>
struct fmt::formatter<zelora_hash::Hash>
    : zelora_base58::TextFormatter<zelora_hash::Hash, zelora_hash::kMaxBase58Len> {};
