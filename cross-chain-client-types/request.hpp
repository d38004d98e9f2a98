#pragma once
// Replies of the cross-chain extension methods. Their JSON keys are the field names as written
// here ("bls_pubkeys", "leaf_index"), not camel case. The client only reads them; keys, signatures,
// roots and proof hashes stay texts for the caller to decode.

#include <cstdint>
#include <string>
#include <vector>

#include "sdk/json/json.hpp"

namespace zelora_cross_chain_core_primitives::rpc::request {

//! Status of a cross-chain submission; JSON text and debug text are the enumerator name.
enum class CrossChainResponse : uint8_t {
    Submitted,
    ValidationFailed,
    Duplicate,
    InvalidFormat,
    InternalError,
    CantProcess,
};

//! "Submitted", "ValidationFailed", ...
std::string debug(CrossChainResponse response);

//! The validators' BLS keys and signatures for a withdrawal request ("getCrossChainWithdrawalSignatures").
//! The two lists need not be equally long.
struct GetCrossChainSignaturesResponse {
    std::vector<std::string> bls_pubkeys;
    std::vector<std::string> bls_signatures;
    uint8_t bump = 0;
};

//! An epoch's merkle root with the validators' BLS keys and signatures ("getBlsMerkleRootSignatures").
struct GetBlsMerkleRootSignaturesResponse {
    std::string merkle_root;
    uint64_t epoch = 0;
    std::vector<std::string> bls_pubkeys;
    std::vector<std::string> bls_signatures;
    uint8_t bump = 0;
};

//! A BLS key's place in the validator merkle tree of an epoch ("getBlsMerkleProof").
struct BlsMerkleProofResponse {
    uint64_t leaf_index = 0;
    std::vector<std::string> proof_hashes;
    uint64_t epoch = 0;
};

}  // namespace zelora_cross_chain_core_primitives::rpc::request

namespace zelora_json {

template <>
struct Read<zelora_cross_chain_core_primitives::rpc::request::CrossChainResponse> {
    [[nodiscard]] static ReadResult<zelora_cross_chain_core_primitives::rpc::request::CrossChainResponse>
    from(const Value& v);
};

template <>
struct Read<zelora_cross_chain_core_primitives::rpc::request::GetCrossChainSignaturesResponse> {
    [[nodiscard]] static ReadResult<
        zelora_cross_chain_core_primitives::rpc::request::GetCrossChainSignaturesResponse>
    from(const Value& v);
};

template <>
struct Read<zelora_cross_chain_core_primitives::rpc::request::GetBlsMerkleRootSignaturesResponse> {
    [[nodiscard]] static ReadResult<
        zelora_cross_chain_core_primitives::rpc::request::GetBlsMerkleRootSignaturesResponse>
    from(const Value& v);
};

template <>
struct Read<zelora_cross_chain_core_primitives::rpc::request::BlsMerkleProofResponse> {
    [[nodiscard]] static ReadResult<zelora_cross_chain_core_primitives::rpc::request::BlsMerkleProofResponse>
    from(const Value& v);
};

}  // namespace zelora_json
