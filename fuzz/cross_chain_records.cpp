// The cross-chain replies, each in its {"context", "value"} envelope: submission status, withdrawal
// signatures, merkle-root signatures and merkle proofs, with the BLS key texts they carry.
// Property: reading errors are short and valid UTF-8; a key text that parses is the base58 text of
// its 64 bytes, so it prints back unchanged.

#include "cross-chain-client-types/request.hpp"
#include "fuzz/fuzz.hpp"
#include "rpc-client-api/response.hpp"
#include "sdk/program/bls/bls_pubkey.hpp"

namespace {

using namespace zelora_cross_chain_core_primitives::rpc::request;
using zelora_rpc_client_api::response::Response;

void check_keys(const std::vector<std::string>& texts) {
    for (const auto& text : texts) {
        const auto key = zelora_program::bls::bls_pubkey::BlsPubkey::from_str(text);
        if (key) VELKOR_ASSERT(key->display() == text, "a BLS key text does not print back unchanged");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto value = velkor_fuzz::parse_checked(velkor_fuzz::as_text(data, size));
    if (!value) return 0;
    velkor_fuzz::read_checked<Response<CrossChainResponse>>(*value);
    if (const auto signatures =
            velkor_fuzz::read_checked<Response<GetCrossChainSignaturesResponse>>(*value)) {
        check_keys(signatures->value.bls_pubkeys);
    }
    if (const auto roots = velkor_fuzz::read_checked<Response<GetBlsMerkleRootSignaturesResponse>>(*value)) {
        check_keys(roots->value.bls_pubkeys);
    }
    velkor_fuzz::read_checked<Response<BlsMerkleProofResponse>>(*value);
    return 0;
}
