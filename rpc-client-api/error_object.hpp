#pragma once
// The "error" member of a JSON-RPC reply. Its "data" member is not part of the record: the HTTP
// sender reads it separately by the error's code.

#include <cstdint>
#include <string>

#include "sdk/json/json.hpp"

namespace zelora_rpc_client_api::error_object {

struct RpcErrorObject {
    int64_t code = 0;     //!< the JSON-RPC error code
    std::string message;  //!< the node's error message
    bool operator==(const RpcErrorObject&) const = default;
};

}  // namespace zelora_rpc_client_api::error_object

namespace zelora_json {
template <>
struct Read<zelora_rpc_client_api::error_object::RpcErrorObject> {
    [[nodiscard]] static ReadResult<zelora_rpc_client_api::error_object::RpcErrorObject> from(const Value& v);
};
}  // namespace zelora_json
