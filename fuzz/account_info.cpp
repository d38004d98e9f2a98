// "getAccountInfo" replies: the envelope around an optional UiAccount, its data in any of its
// forms, and the decoding of that data (base58 within the small-account bound, canonical base64,
// zstd within its cap). Property: texts are valid UTF-8 and errors short; decoded data never
// exceeds the zstd cap.

#include "account-decoder-client-types/account_decoder_client_types.hpp"
#include "fuzz/fuzz.hpp"
#include "rpc-client-api/response.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using zelora_account_decoder_client_types::UiAccount;
    const auto result = velkor_fuzz::parse_checked(velkor_fuzz::as_text(data, size));
    if (!result) return 0;
    const auto response =
        velkor_fuzz::read_checked<zelora_rpc_client_api::response::Response<std::optional<UiAccount>>>(
            *result);
    if (!response || !response->value) return 0;
    velkor_fuzz::check_text(response->value->debug());
    if (const auto account = response->value->decode()) {
        VELKOR_ASSERT(account->data.size() <= zelora_account_decoder_client_types::kMaxDecompressedDataLen,
                      "decoded account data beyond the cap");
    }
    return 0;
}
