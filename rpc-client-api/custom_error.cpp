/*
 * Reads `NodeUnhealthyErrorData` through `read_record` with one field, `numSlotsBehind`. The tests
 * show that a missing or null count reads as unset.
 */
#include "rpc-client-api/custom_error.hpp"

namespace zelora_json {

using zelora_rpc_client_api::custom_error::NodeUnhealthyErrorData;

ReadResult<NodeUnhealthyErrorData> Read<NodeUnhealthyErrorData>::from(const Value& v) {
    static constexpr Field kFields[] = {{"numSlotsBehind", false}};
    NodeUnhealthyErrorData out;
    auto r = read_record(v, "struct NodeUnhealthyErrorData", kFields,
                         [&](size_t, const Value& f) { return assign(out.num_slots_behind, f); });
    if (!r) return std::unexpected(std::move(r.error()));
    return out;
}

}  // namespace zelora_json
