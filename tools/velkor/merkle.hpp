#pragma once
// Rules shared by the merkle-root synchronisation and the withdrawal test: when the Solana merkle-root
// state needs a reset, how the node's fixed-size base58 values and leaf indices are read, the BLS
// aggregation of the validators' keys and signatures, and the texts the flows print of them.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/program/bls/bls_pubkey.hpp"
#include "sdk/program/bls/bls_signature.hpp"
#include "tools/velkor/error.hpp"

namespace velkor::merkle {

using Bytes32 = std::array<uint8_t, 32>;

//! How the Zelora epoch z stands to the epoch s stored on Solana.
enum class EpochStep {
    NotInitialized,  //!< nothing stored on Solana: no reset
    Next,            //!< z = s + 1: no reset
    Wiped,           //!< z <= s: the Zelora cluster was restarted; reset
    NonSequential,   //!< z > s + 1: the previous epoch's tree is gone; reset
};

EpochStep epoch_step(uint64_t zelora_epoch, std::optional<uint64_t> solana_epoch);
//! True for Wiped and NonSequential.
bool needs_reset(EpochStep step);

//! The epoch in merkle-root state data: u64 little-endian at bytes 8..16, when the data holds them.
std::optional<uint64_t> stored_epoch(std::span<const uint8_t> data);

//! The 32 bytes of a base58 text that must decode to exactly 32 bytes; else the error's text: the
//! decoder's, or "decoded to {n} bytes, expected 32" for a shorter value.
std::expected<Bytes32, std::string> decode_base58_32(std::string_view text);

//! A leaf index as the bank program takes it; a value above 4294967295 is an error naming it.
Result<uint32_t> leaf_index_u32(uint64_t leaf_index);

//! Lowercase hex of the first `count` bytes (all of them when fewer).
std::string hex_prefix(std::span<const uint8_t> bytes, size_t count);
//! At most the first `count` characters.
std::string_view first_chars(std::string_view text, size_t count);

//! The aggregate BLS key and signature of a validator set.
struct Aggregate {
    zelora_program::bls::bls_pubkey::BlsPubkey pubkey;
    zelora_program::bls::bls_signature::BlsSignature signature;
};

//! Which step of the aggregation failed, the text concerned and the failure's text.
struct AggregateFailure {
    enum class Step { ParsePubkey, DecodeSignature, AggregatePubkeys, AggregateSignatures };
    Step step;
    std::string text;    //!< the key or signature text (ParsePubkey, DecodeSignature)
    std::string detail;  //!< the parse error's debug text, the decoder's text or the BLS error's debug text
};

//! Parses every key, then decodes every signature (exactly 32 bytes each), then sums the keys and
//! the signatures, all in reply order; the first failure ends it.
std::expected<Aggregate, AggregateFailure> aggregate(std::span<const std::string> pubkeys,
                                                     std::span<const std::string> signatures);

}  // namespace velkor::merkle
