/*
 * Reads `code` (index 0) and `message` (index 1) through `read_record`. The tests show extra keys
 * such as "data" are skipped and `code` is required.
 */
#include "rpc-client-api/error_object.hpp"

namespace zelora_json {

using zelora_rpc_client_api::error_object::RpcErrorObject;

ReadResult<RpcErrorObject> Read<RpcErrorObject>::from(const Value& v) {
    static constexpr Field kFields[] = {{"code"}, {"message"}};
    RpcErrorObject out;
    auto r = read_record(v, "struct RpcErrorObject", kFields, [&](size_t i, const Value& f) {
        return i == 0 ? assign(out.code, f) : assign(out.message, f);
    });
    if (!r) return std::unexpected(std::move(r.error()));
    return out;
}

}  // namespace zelora_json
