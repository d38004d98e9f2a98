/*
 * Holds the rules the merkle flows share: how the Zelora epoch compares with the one stored on
 * Solana, how fixed-size values are read from state data and from base58 text, short hex previews,
 * and the aggregation of BLS keys and signatures parsed from text.
 */
#include "tools/velkor/merkle.hpp"

#include <functional>

#include "sdk/base58/base58.hpp"

namespace velkor::merkle {

using zelora_program::bls::bls_pubkey::BlsPubkey;
using zelora_program::bls::bls_signature::BlsSignature;

// With z the Zelora epoch and s the stored one: z=5, s=4 is Next; z=4, s=4 is Wiped; z=7, s=4 is
// NonSequential. The subtraction runs only once z exceeds s, so it cannot wrap.
EpochStep epoch_step(uint64_t zelora_epoch, std::optional<uint64_t> solana_epoch) {
    if (!solana_epoch) return EpochStep::NotInitialized;
    if (zelora_epoch <= *solana_epoch) return EpochStep::Wiped;
    if (zelora_epoch - *solana_epoch == 1) return EpochStep::Next;
    return EpochStep::NonSequential;
}

bool needs_reset(EpochStep step) { return step == EpochStep::Wiped || step == EpochStep::NonSequential; }

// Bytes 8..15 are read least significant first, so a data[8] of 1 with the rest zero gives epoch
// 1; data shorter than 16 bytes gives nothing.
std::optional<uint64_t> stored_epoch(std::span<const uint8_t> data) {
    if (data.size() < 16) return std::nullopt;
    uint64_t epoch = 0;
    for (size_t i = 0; i < 8; ++i) epoch |= uint64_t{data[8 + i]} << (8 * i);
    return epoch;
}

// decode_into fills a 32-byte array and reports the decoded length; any length other than 32 is an
// error naming it.
std::expected<Bytes32, std::string> decode_base58_32(std::string_view text) {
    Bytes32 out{};
    const auto len = zelora_base58::decode_into(text, out);
    if (!len) return std::unexpected(len.error().display());
    if (*len != out.size()) return std::unexpected(fmt::format("decoded to {} bytes, expected 32", *len));
    return out;
}

Result<uint32_t> leaf_index_u32(uint64_t leaf_index) {
    if (leaf_index > UINT32_MAX) return fail("Leaf index {} does not fit in 32 bits", leaf_index);
    return static_cast<uint32_t>(leaf_index);
}

std::string hex_prefix(std::span<const uint8_t> bytes, size_t count) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    // The count is clamped to the span's size, so 8 bytes asked of a 3-byte span give 6 hex
    // digits; 0xa5 becomes "a5".
    for (uint8_t b : bytes.first(std::min(count, bytes.size()))) {
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 0xf]);
    }
    return out;
}

std::string_view first_chars(std::string_view text, size_t count) { return text.substr(0, count); }

std::expected<Aggregate, AggregateFailure> aggregate(std::span<const std::string> pubkeys,
                                                     std::span<const std::string> signatures) {
    using Step = AggregateFailure::Step;
    std::vector<BlsPubkey> keys;
    for (const std::string& text : pubkeys) {
        auto key = BlsPubkey::from_str(text);
        if (!key)
            return std::unexpected(
                AggregateFailure{Step::ParsePubkey, text, zelora_program::bls::bls_pubkey::debug(key.error())});
        keys.push_back(*key);
    }
    std::vector<BlsSignature> sigs;
    for (const std::string& text : signatures) {
        auto bytes = decode_base58_32(text);
        if (!bytes) return std::unexpected(AggregateFailure{Step::DecodeSignature, text, bytes.error()});
        sigs.emplace_back(*bytes);
    }
    // The aggregate calls take reference lists, so views over the parsed keys and signatures are
    // built instead.
    const std::vector<std::reference_wrapper<const BlsPubkey>> key_refs(keys.begin(), keys.end());
    auto key = BlsPubkey::aggregate(key_refs);
    if (!key)
        return std::unexpected(
            AggregateFailure{Step::AggregatePubkeys, {}, zelora_bls_sdk::bls_error::debug(key.error())});
    const std::vector<std::reference_wrapper<const BlsSignature>> sig_refs(sigs.begin(), sigs.end());
    auto signature = BlsSignature::aggregate(sig_refs);
    if (!signature)
        return std::unexpected(
            AggregateFailure{Step::AggregateSignatures, {}, zelora_bls_sdk::bls_error::debug(signature.error())});
    return Aggregate{*key, *signature};
}

}  // namespace velkor::merkle
