#pragma once
// A 32-byte public key: account address, program identifier, mint, or the public half of a key pair.
// Nothing marks whether it is a real Ed25519 key or a program-derived address. Text form: base58 of
// the 32 bytes, at most 44 characters; display and debug print the same text. Keys are ordered
// byte-wise, bytes compared as unsigned values (message compilation sorts by this order).

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "sdk/base58/base58.hpp"

namespace zelora_pubkey {

inline constexpr size_t kPubkeyBytes = 32;
//! Longest base58 text of a key.
inline constexpr size_t kMaxBase58Len = 44;
//! Most seeds of one derivation, the bump seed included.
inline constexpr size_t kMaxSeeds = 16;
//! Longest seed, in bytes.
inline constexpr size_t kMaxSeedLen = 32;
//! Hashed after the program identifier when deriving an address.
inline constexpr std::string_view kPdaMarker = "ProgramDerivedAddress";

enum class ParsePubkeyError { WrongLength, InvalidBase58 };
//! "String is the wrong size", "Invalid Base58 string".
std::string display(ParsePubkeyError error);
//! The variant's name.
std::string debug(ParsePubkeyError error);

//! Why an address cannot be derived; it never leaves the derivation operations' callers.
enum class ProgramAddressError { MaxSeedLengthExceeded, InvalidSeeds };
//! The variant's name.
std::string debug(ProgramAddressError error);

//! A text's bytes, no terminator: a seed given as text, or a text an instruction carries raw.
inline std::span<const uint8_t> seed_bytes(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

//! True when the 32 bytes, read as a compressed Edwards25519 point's y (bit 255 cleared, taken mod
//! p = 2^255 - 19), give (y^2 - 1) / (d y^2 + 1) a square mod p (zero included). The sign bit plays no
//! part, y >= p is not rejected and the point's order is not tested.
bool bytes_are_curve_point(std::span<const uint8_t, 32> bytes);

class Pubkey {
  public:
    using Seeds = std::span<const std::span<const uint8_t>>;

    //! 32 zero bytes (the system program's identifier).
    constexpr Pubkey() = default;
    constexpr explicit Pubkey(const std::array<uint8_t, kPubkeyBytes>& bytes) : bytes_(bytes) {}
    //! The key of exactly 32 bytes; none for any other length.
    static std::optional<Pubkey> try_from(std::span<const uint8_t> bytes);

    //! Parses base58 text: over 44 characters or a decoded length other than 32 is WrongLength,
    //! any decoding failure InvalidBase58.
    [[nodiscard]] static std::expected<Pubkey, ParsePubkeyError> from_str(std::string_view text);

    constexpr std::array<uint8_t, kPubkeyBytes> to_bytes() const { return bytes_; }
    constexpr std::span<const uint8_t, kPubkeyBytes> as_bytes() const { return bytes_; }

    //! Writes the base58 text into a fixed buffer; returns its length.
    size_t write_base58(std::span<char, kMaxBase58Len> out) const;
    std::string display() const;
    std::string debug() const;

    //! SHA-256 of the seeds, `program_id` and "ProgramDerivedAddress"; InvalidSeeds when that digest
    //! is a curve point, MaxSeedLengthExceeded for more than 16 seeds or a seed over 32 bytes.
    [[nodiscard]] static std::expected<Pubkey, ProgramAddressError> create_program_address(
        Seeds seeds, const Pubkey& program_id);
    [[nodiscard]] static std::expected<Pubkey, ProgramAddressError> create_program_address(
        std::initializer_list<std::span<const uint8_t>> seeds, const Pubkey& program_id) {
        return create_program_address(Seeds(seeds.begin(), seeds.size()), program_id);
    }

    //! The address of the highest bump (255 down to 1, appended as a one-byte seed) that is off the
    //! curve, with that bump; none when every bump fails or the seeds are too many or too long.
    [[nodiscard]] static std::optional<std::pair<Pubkey, uint8_t>> try_find_program_address(
        Seeds seeds, const Pubkey& program_id);
    [[nodiscard]] static std::optional<std::pair<Pubkey, uint8_t>> try_find_program_address(
        std::initializer_list<std::span<const uint8_t>> seeds, const Pubkey& program_id) {
        return try_find_program_address(Seeds(seeds.begin(), seeds.size()), program_id);
    }

    //! As try_find_program_address; stops the program when no bump works. Only for the program's own
    //! seeds.
    static std::pair<Pubkey, uint8_t> find_program_address(Seeds seeds, const Pubkey& program_id);
    static std::pair<Pubkey, uint8_t> find_program_address(
        std::initializer_list<std::span<const uint8_t>> seeds, const Pubkey& program_id) {
        return find_program_address(Seeds(seeds.begin(), seeds.size()), program_id);
    }

    friend constexpr bool operator==(const Pubkey&, const Pubkey&) = default;
    friend constexpr std::strong_ordering operator<=>(const Pubkey&, const Pubkey&) = default;

  private:
    std::array<uint8_t, kPubkeyBytes> bytes_{};
};

}  // namespace zelora_pubkey

template <>
struct std::hash<zelora_pubkey::Pubkey> {
    size_t operator()(const zelora_pubkey::Pubkey& key) const noexcept {
        const auto bytes = key.as_bytes();
        return std::hash<std::string_view>{}(
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
};

// Prints the base58 text; width, fill and alignment are not applied.
template <>
struct fmt::formatter<zelora_pubkey::Pubkey>
    : zelora_base58::TextFormatter<zelora_pubkey::Pubkey, zelora_pubkey::kMaxBase58Len> {};
