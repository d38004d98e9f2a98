#pragma once
// What the merkle-root synchronisation and the withdrawal test take from the validators' answers:
// the node's fixed-size base58 values and leaf indices, the BLS aggregation of the validators' keys
// and signatures, the merkle proof of the aggregate key, and the texts the flows print of them.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/program/bls/bls_pubkey.hpp"
#include "sdk/program/bls/bls_signature.hpp"
#include "tools/velkor/bank/bytes.hpp"
#include "tools/velkor/base/error.hpp"

namespace velkor::bls_proof {

using bank::Bytes32;

//! The 32 bytes of a base58 text that must decode to exactly 32 bytes; else the error's text: the
//! decoder's, or "decoded to {n} bytes, expected 32" for a shorter value.
[[nodiscard]] std::expected<Bytes32, std::string> decode_base58_32(std::string_view text);

//! A leaf index as the bank program takes it; a value above 4294967295 is an error naming it.
[[nodiscard]] Result<uint32_t> leaf_index_u32(uint64_t leaf_index);

//! How a flow's error names the node's text that failed: quoted in it (the merkle-root sync) or
//! not at all (the withdrawal test).
enum class Naming { Quoted, Bare };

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
[[nodiscard]] std::expected<Aggregate, AggregateFailure> aggregate(std::span<const std::string> pubkeys,
                                                                   std::span<const std::string> signatures);

//! The flow's error for a failed aggregation: "Failed to decode pubkey '{text}': {detail}" (Bare:
//! "Failed to decode pubkey: {detail}"), the same for "signature", "Failed to aggregate pubkeys:
//! {detail}", "Failed to aggregate signatures: {detail}".
Error aggregate_error(const AggregateFailure& failure, Naming naming);

//! Every proof hash decoded to 32 bytes, in reply order; the first that fails ends it with "Failed
//! to decode proof hash '{text}': {decoder's text}" (Bare: "Failed to decode proof hash: {...}").
[[nodiscard]] Result<std::vector<Bytes32>> decode_proof_hashes(std::span<const std::string> texts,
                                                               Naming naming);

}  // namespace velkor::bls_proof
