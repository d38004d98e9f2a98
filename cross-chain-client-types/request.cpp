/*
 * Gives the text name of each cross-chain submission status and reads that status and three reply
 * records from JSON values. One name table serves both debug text and JSON reading, so its order
 * has to follow the enumerators. Each record reader lists its JSON keys in kFields and fills the
 * matching member from the field's position in that list. Any error from the shared readers is
 * passed on unchanged, and the partly filled record is dropped.
 */
#include "cross-chain-client-types/request.hpp"

#include <array>
#include <string_view>
#include <utility>

namespace zelora_cross_chain_core_primitives::rpc::request {
namespace {

// Position i holds the name of enumerator i. debug indexes this array by the enum value, and the
// JSON reader casts the position it finds back to the enum, so reordering either this array or the
// enum mislabels statuses.
constexpr std::array<std::string_view, 6> kResponseNames = {
    "Submitted", "ValidationFailed", "Duplicate", "InvalidFormat", "InternalError", "CantProcess",
};

}  // namespace

// For example, Duplicate has value 2 and reads "Duplicate" at index 2.
std::string debug(CrossChainResponse response) {
    return std::string(kResponseNames[static_cast<size_t>(response)]);
}

}  // namespace zelora_cross_chain_core_primitives::rpc::request

namespace zelora_json {

namespace request = zelora_cross_chain_core_primitives::rpc::request;

ReadResult<request::CrossChainResponse> Read<request::CrossChainResponse>::from(const Value& v) {
    // read_unit_enum matches v against the name table and yields the position of the match, which
    // becomes the enumerator.
    auto index = read_unit_enum(v, request::kResponseNames);
    if (!index) return std::unexpected(std::move(index.error()));
    return static_cast<request::CrossChainResponse>(*index);
}

ReadResult<request::GetCrossChainSignaturesResponse> Read<request::GetCrossChainSignaturesResponse>::from(
    const Value& v) {
    // The case numbers in the switch are positions in this array, so keys and cases must stay in
    // the same order. The last key, "bump", is handled by the default branch.
    static constexpr Field kFields[] = {{"bls_pubkeys"}, {"bls_signatures"}, {"bump"}};
    request::GetCrossChainSignaturesResponse out;
    auto r = read_record(v, "struct GetCrossChainSignaturesResponse", kFields,
                         [&](size_t i, const Value& f) -> ReadResult<void> {
                             switch (i) {
                                 case 0:
                                     return assign(out.bls_pubkeys, f);
                                 case 1:
                                     return assign(out.bls_signatures, f);
                                 default:
                                     return assign(out.bump, f);
                             }
                         });
    // On the first failing field the error is returned and out is discarded.
    if (!r) return std::unexpected(std::move(r.error()));
    return out;
}

ReadResult<request::GetBlsMerkleRootSignaturesResponse>
Read<request::GetBlsMerkleRootSignaturesResponse>::from(const Value& v) {
    // There are five keys: cases 0 to 3 take the first four, and default takes "bump".
    static constexpr Field kFields[] = {
        {"merkle_root"}, {"epoch"}, {"bls_pubkeys"}, {"bls_signatures"}, {"bump"}};
    request::GetBlsMerkleRootSignaturesResponse out;
    auto r = read_record(v, "struct GetBlsMerkleRootSignaturesResponse", kFields,
                         [&](size_t i, const Value& f) -> ReadResult<void> {
                             switch (i) {
                                 case 0:
                                     return assign(out.merkle_root, f);
                                 case 1:
                                     return assign(out.epoch, f);
                                 case 2:
                                     return assign(out.bls_pubkeys, f);
                                 case 3:
                                     return assign(out.bls_signatures, f);
                                 default:
                                     return assign(out.bump, f);
                             }
                         });
    if (!r) return std::unexpected(std::move(r.error()));
    return out;
}

ReadResult<request::BlsMerkleProofResponse> Read<request::BlsMerkleProofResponse>::from(const Value& v) {
    // "epoch" is the last key and falls to the default branch.
    static constexpr Field kFields[] = {{"leaf_index"}, {"proof_hashes"}, {"epoch"}};
    request::BlsMerkleProofResponse out;
    auto r = read_record(v, "struct BlsMerkleProofResponse", kFields,
                         [&](size_t i, const Value& f) -> ReadResult<void> {
                             switch (i) {
                                 case 0:
                                     return assign(out.leaf_index, f);
                                 case 1:
                                     return assign(out.proof_hashes, f);
                                 default:
                                     return assign(out.epoch, f);
                             }
                         });
    // Only a fully read record is returned; otherwise the reader's error is passed on.
    if (!r) return std::unexpected(std::move(r.error()));
    return out;
}

}  // namespace zelora_json
