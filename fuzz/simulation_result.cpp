// The data of a refused preflight (error -32002): RpcSimulateTransactionResult with its error,
// log lines, accounts, return data and inner instructions. Property: the debug text and the
// preflight display (the log listing) are valid UTF-8; reading errors are short.

#include "fuzz/fuzz.hpp"
#include "rpc-client-api/request.hpp"
#include "rpc-client-api/response.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using zelora_rpc_client_api::request::RpcResponseErrorData;
    const auto value = velkor_fuzz::parse_checked(velkor_fuzz::as_text(data, size));
    if (!value) return 0;
    auto result =
        velkor_fuzz::read_checked<zelora_rpc_client_api::response::RpcSimulateTransactionResult>(*value);
    if (!result) return 0;
    velkor_fuzz::check_text(result->debug());
    const RpcResponseErrorData typed(
        RpcResponseErrorData::SendTransactionPreflightFailure{std::move(*result)});
    velkor_fuzz::check_text(typed.display());
    velkor_fuzz::check_text(typed.debug());
    return 0;
}
