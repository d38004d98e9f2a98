/*
 * Implements key parsing, base58 text, error names and program address derivation. Both
 * derivations check the seeds with seeds_fit, hash the caller's seeds, then pass the hasher to
 * finish_derivation, which adds the program id and marker and refuses a digest that lies on the
 * curve. try_find_program_address repeats the last step for bumps 255 down to 1 from one shared
 * prefix state, and find_program_address stops the program when no bump works.
 */
#include "sdk/pubkey/pubkey.hpp"

#include <algorithm>

#include "sdk/base/stop.hpp"
#include "sdk/base58/base58.hpp"
#include "sdk/sha256-hasher/hasher.hpp"

namespace zelora_pubkey {
namespace {

// most is 16 for a direct derivation and 15 when a bump seed will follow; an empty seed list
// always fits.
bool seeds_fit(Pubkey::Seeds seeds, size_t most) {
    return seeds.size() <= most &&
           std::all_of(seeds.begin(), seeds.end(), [](auto seed) { return seed.size() <= kMaxSeedLen; });
}

// Address derivation: SHA-256 over the seeds in order, the program identifier and the 21 marker
// bytes, with nothing between them; the digest is an address only when it is off the curve.
std::optional<Pubkey> finish_derivation(zelora_sha256_hasher::Hasher hasher, const Pubkey& program_id) {
    // The hasher arrives by value, so the caller's prefix state is left untouched and can serve
    // the next bump.
    hasher.hash(program_id.as_bytes());
    hasher.hash(seed_bytes(kPdaMarker));
    const auto digest = std::move(hasher).result();
    // An on-curve digest is refused, so every returned address is one for which
    // bytes_are_curve_point is false.
    if (bytes_are_curve_point(digest.as_bytes())) return std::nullopt;
    return Pubkey(digest.to_bytes());
}

}  // namespace

std::string display(ParsePubkeyError error) {
    switch (error) {
        case ParsePubkeyError::WrongLength:
            return "String is the wrong size";
        case ParsePubkeyError::InvalidBase58:
            return "Invalid Base58 string";
    }
    // Reached only for a value outside the enumerators, which gives an empty string.
    return {};
}

std::string debug(ParsePubkeyError error) {
    switch (error) {
        case ParsePubkeyError::WrongLength:
            return "WrongLength";
        case ParsePubkeyError::InvalidBase58:
            return "InvalidBase58";
    }
    return {};
}

std::string debug(ProgramAddressError error) {
    switch (error) {
        case ProgramAddressError::MaxSeedLengthExceeded:
            return "MaxSeedLengthExceeded";
        case ProgramAddressError::InvalidSeeds:
            return "InvalidSeeds";
    }
    return {};
}

std::optional<Pubkey> Pubkey::try_from(std::span<const uint8_t> bytes) {
    if (bytes.size() != kPubkeyBytes) return std::nullopt;
    std::array<uint8_t, kPubkeyBytes> out;
    std::copy(bytes.begin(), bytes.end(), out.begin());
    return Pubkey(out);
}

std::expected<Pubkey, ParsePubkeyError> Pubkey::from_str(std::string_view text) {
    const auto bytes = zelora_base58::decode_exact<kPubkeyBytes>(text, kMaxBase58Len);
    if (!bytes) {
        // A true error value from decode_exact is reported as InvalidBase58, a false one as
        // WrongLength.
        return std::unexpected(bytes.error() ? ParsePubkeyError::InvalidBase58
                                             : ParsePubkeyError::WrongLength);
    }
    return Pubkey(*bytes);
}

size_t Pubkey::write_base58(std::span<char, kMaxBase58Len> out) const {
    return zelora_base58::encode_into(bytes_, out);
}

std::string Pubkey::display() const {
    std::array<char, kMaxBase58Len> text;
    // Only the first write_base58 characters of the buffer become the string; the rest is never
    // read.
    return std::string(text.data(), write_base58(text));
}

std::string Pubkey::debug() const { return display(); }

std::expected<Pubkey, ProgramAddressError> Pubkey::create_program_address(Seeds seeds,
                                                                          const Pubkey& program_id) {
    // Too many seeds and an overlong seed both report MaxSeedLengthExceeded.
    if (!seeds_fit(seeds, kMaxSeeds)) return std::unexpected(ProgramAddressError::MaxSeedLengthExceeded);
    zelora_sha256_hasher::Hasher hasher;
    hasher.hashv(seeds);
    const auto address = finish_derivation(hasher, program_id);
    if (!address) return std::unexpected(ProgramAddressError::InvalidSeeds);
    return *address;
}

std::optional<std::pair<Pubkey, uint8_t>> Pubkey::try_find_program_address(Seeds seeds,
                                                                           const Pubkey& program_id) {
    // The bump is one more seed, so at most 15 of the caller's fit. The caller's seeds are hashed
    // once; each bump continues from a copy of that state.
    if (!seeds_fit(seeds, kMaxSeeds - 1)) return std::nullopt;
    zelora_sha256_hasher::Hasher prefix;
    prefix.hashv(seeds);
    // With an unsigned counter the loop ends after bump 1, so bump 0 is never tried and at most
    // 255 digests are made; if 255 and 254 land on the curve, 253 is returned.
    for (unsigned bump = 255; bump >= 1; --bump) {
        const std::array<uint8_t, 1> bump_seed{static_cast<uint8_t>(bump)};
        // Each bump starts from a copy of the prefix state, so the caller's seeds are not hashed
        // again.
        auto hasher = prefix;
        hasher.hash(bump_seed);
        if (const auto address = finish_derivation(hasher, program_id)) {
            return std::pair{*address, static_cast<uint8_t>(bump)};
        }
    }
    return std::nullopt;
}

std::pair<Pubkey, uint8_t> Pubkey::find_program_address(Seeds seeds, const Pubkey& program_id) {
    const auto found = try_find_program_address(seeds, program_id);
    // Only reached when all 255 bumps land on the curve or the seeds do not fit.
    if (!found) zelora_base::stop("Unable to find a viable program address bump seed");
    return *found;
}

}  // namespace zelora_pubkey
