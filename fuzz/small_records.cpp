// The other replies of the Zelora client: "getHealth" (a text), "getEpochInfo", "getBalance" and
// "isBlockhashValid" (a number and a boolean in the envelope), "getLatestBlockhash", and the
// signature text of "sendTransaction" and "requestAirdrop". Property: reading errors are short and
// valid UTF-8; a hash or signature text that parses prints back unchanged.

#include "fuzz/fuzz.hpp"
#include "rpc-client-api/response.hpp"
#include "sdk/hash/hash.hpp"
#include "sdk/signature/signature.hpp"
#include "sdk/src/epoch-info/epoch_info.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using zelora_rpc_client_api::response::Response;
    const auto value = velkor_fuzz::parse_checked(velkor_fuzz::as_text(data, size));
    if (!value) return 0;
    if (const auto text = velkor_fuzz::read_checked<std::string>(*value)) {
        if (const auto hash = zelora_hash::Hash::from_str(*text)) {
            VELKOR_ASSERT(hash->display() == *text, "a hash text does not print back unchanged");
        }
        if (const auto signature = zelora_signature::Signature::from_str(*text)) {
            VELKOR_ASSERT(signature->display() == *text, "a signature text does not print back unchanged");
        }
    }
    velkor_fuzz::read_checked<zelora_sdk::epoch_info::EpochInfo>(*value);
    velkor_fuzz::read_checked<Response<uint64_t>>(*value);
    velkor_fuzz::read_checked<Response<bool>>(*value);
    if (const auto blockhash =
            velkor_fuzz::read_checked<Response<zelora_rpc_client_api::response::RpcBlockhash>>(*value)) {
        velkor_fuzz::check_text(blockhash->value.debug());
    }
    return 0;
}
