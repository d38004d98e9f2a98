// The reply envelope as the Zelora client's HTTP sender reads it: the JSON-RPC object, its "error"
// object with the typed data of codes -32002 and -32005, or its "result" in the {"context",
// "value"} envelope. Property: every error, display and debug text is valid UTF-8, and reading
// errors stay short however long the reply's texts are.

#include "fuzz/fuzz.hpp"
#include "rpc-client-api/custom_error.hpp"
#include "rpc-client-api/error_object.hpp"
#include "rpc-client-api/request.hpp"
#include "rpc-client-api/response.hpp"
#include "sdk/debug-text/debug_text.hpp"

namespace {

using velkor_fuzz::read_checked;
using zelora_rpc_client_api::request::RpcError;
using zelora_rpc_client_api::request::RpcResponseErrorData;

void check_error_object(const zelora_json::Value& error) {
    velkor_fuzz::check_error_text(zelora_debug::excerpt(zelora_json::dump(error)));
    const auto object = read_checked<zelora_rpc_client_api::error_object::RpcErrorObject>(error);
    if (!object) return;
    const auto data_it = error.find("data");
    const zelora_json::Value data = data_it == error.end() ? zelora_json::Value(nullptr) : *data_it;
    // Both readers on any data; the sender picks one by the code.
    auto simulation = read_checked<zelora_rpc_client_api::response::RpcSimulateTransactionResult>(data);
    const auto unhealthy = read_checked<zelora_rpc_client_api::custom_error::NodeUnhealthyErrorData>(data);
    RpcResponseErrorData typed;
    if (object->code == -32002 && simulation) {
        typed = RpcResponseErrorData::SendTransactionPreflightFailure{std::move(*simulation)};
    } else if (object->code == -32005 && unhealthy) {
        typed = RpcResponseErrorData::NodeUnhealthy{unhealthy->num_slots_behind};
    }
    const RpcError rpc_error(RpcError::RpcResponseError{object->code, object->message, std::move(typed)});
    velkor_fuzz::check_text(rpc_error.display());
    velkor_fuzz::check_text(rpc_error.debug());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto reply = velkor_fuzz::parse_checked(velkor_fuzz::as_text(data, size));
    if (!reply || !reply->is_object()) return 0;
    if (const auto error = reply->find("error"); error != reply->end() && error->is_object()) {
        check_error_object(*error);
        return 0;
    }
    const auto result = reply->find("result");
    if (result == reply->end()) return 0;
    using Envelope = zelora_rpc_client_api::response::Response<zelora_json::Value>;
    if (const auto envelope = read_checked<Envelope>(*result); envelope && envelope->context.api_version) {
        velkor_fuzz::check_text(envelope->context.api_version->display());
    }
    return 0;
}
