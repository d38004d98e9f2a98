/*
 * Turns base58 texts from validators' answers into 32-byte values, leaf indices into u32 and key
 * and signature lists into one aggregate BLS key and signature. aggregate reports a failure as
 * plain data (the step, the text and the detail), and aggregate_error then turns that data into
 * the flow's Error through decode_error, so each flow chooses its wording with a Naming value.
 * decode_base58_32 serves both signature decoding and proof-hash decoding, so both report a short
 * value with the same text.
 */
#include "tools/velkor/rules/bls_proof.hpp"

#include <algorithm>
#include <functional>
#include <utility>

#include "sdk/base58/base58.hpp"

namespace velkor::bls_proof {

namespace {

using zelora_program::bls::bls_pubkey::BlsPubkey;
using zelora_program::bls::bls_signature::BlsSignature;

// "Failed to decode {what} '{text}': {detail}", or without the quoted text.
Error decode_error(std::string_view what, std::string_view text, std::string_view detail, Naming naming) {
    // Under Bare the failing text is dropped, so every text that fails at the same step gives the
    // same message.
    if (naming == Naming::Quoted)
        return Error(fmt::format("Failed to decode {} '{}': {}", what, text, detail));
    return Error(fmt::format("Failed to decode {}: {}", what, detail));
}

}  // namespace

std::expected<Bytes32, std::string> decode_base58_32(std::string_view text) {
    Bytes32 out{};
    // A value longer than 32 bytes fails inside decode_into with the decoder's own text ("buffer
    // ... too small"), so the size check below only ever sees shorter values, e.g. 31 bytes gives
    // "decoded to 31 bytes, expected 32".
    const auto len = zelora_base58::decode_into(text, out);
    if (!len) return std::unexpected(len.error().display());
    if (*len != out.size()) return std::unexpected(fmt::format("decoded to {} bytes, expected 32", *len));
    return out;
}

Result<uint32_t> leaf_index_u32(uint64_t leaf_index) {
    // Example: 2^32 + 5 fails as "Leaf index 4294967301 does not fit in 32 bits", while 4294967295
    // still passes.
    if (leaf_index > UINT32_MAX) return fail("Leaf index {} does not fit in 32 bits", leaf_index);
    return static_cast<uint32_t>(leaf_index);
}

std::expected<Aggregate, AggregateFailure> aggregate(std::span<const std::string> pubkeys,
                                                     std::span<const std::string> signatures) {
    using Step = AggregateFailure::Step;
    // Every key is parsed before any signature is decoded, so when both lists hold bad entries the
    // key's failure is the one reported.
    std::vector<BlsPubkey> keys;
    for (const std::string& text : pubkeys) {
        auto key = BlsPubkey::from_str(text);
        if (!key)
            return std::unexpected(AggregateFailure{Step::ParsePubkey, text,
                                                    zelora_program::bls::bls_pubkey::debug(key.error())});
        keys.push_back(*key);
    }
    std::vector<BlsSignature> sigs;
    for (const std::string& text : signatures) {
        auto bytes = decode_base58_32(text);
        if (!bytes) return std::unexpected(AggregateFailure{Step::DecodeSignature, text, bytes.error()});
        sigs.emplace_back(*bytes);
    }
    // The aggregation takes reference wrappers into keys and sigs, which are not changed again and
    // so stay valid for both calls.
    const std::vector<std::reference_wrapper<const BlsPubkey>> key_refs(keys.begin(), keys.end());
    auto key = BlsPubkey::aggregate(key_refs);
    // Empty lists are not rejected here; the BLS aggregation refuses them, and text stays empty
    // for both aggregation steps.
    if (!key)
        return std::unexpected(
            AggregateFailure{Step::AggregatePubkeys, {}, zelora_bls_sdk::bls_error::debug(key.error())});
    const std::vector<std::reference_wrapper<const BlsSignature>> sig_refs(sigs.begin(), sigs.end());
    auto signature = BlsSignature::aggregate(sig_refs);
    if (!signature)
        return std::unexpected(AggregateFailure{
            Step::AggregateSignatures, {}, zelora_bls_sdk::bls_error::debug(signature.error())});
    return Aggregate{*key, *signature};
}

Error aggregate_error(const AggregateFailure& failure, Naming naming) {
    switch (failure.step) {
        case AggregateFailure::Step::ParsePubkey:
            return decode_error("pubkey", failure.text, failure.detail, naming);
        case AggregateFailure::Step::DecodeSignature:
            return decode_error("signature", failure.text, failure.detail, naming);
        case AggregateFailure::Step::AggregatePubkeys:
            return Error(fmt::format("Failed to aggregate pubkeys: {}", failure.detail));
        case AggregateFailure::Step::AggregateSignatures:
            return Error(fmt::format("Failed to aggregate signatures: {}", failure.detail));
    }
    // Reached only for a step value outside the four enumerators.
    std::unreachable();
}

Result<std::vector<Bytes32>> decode_proof_hashes(std::span<const std::string> texts, Naming naming) {
    std::vector<Bytes32> hashes;
    hashes.reserve(texts.size());
    for (const std::string& text : texts) {
        auto hash = decode_base58_32(text);
        if (!hash) return std::unexpected(decode_error("proof hash", text, hash.error(), naming));
        hashes.push_back(*hash);
    }
    return hashes;
}

}  // namespace velkor::bls_proof
