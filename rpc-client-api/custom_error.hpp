#pragma once
// Typed "data" of the node's own error codes.

#include <cstdint>
#include <optional>

#include "sdk/json/json.hpp"

namespace zelora_rpc_client_api::custom_error {

//! The "data" of error -32005 (node unhealthy); an empty object carries no count.
struct NodeUnhealthyErrorData {
    std::optional<uint64_t> num_slots_behind;  //!< how many slots the node is behind
    bool operator==(const NodeUnhealthyErrorData&) const = default;
};

}  // namespace zelora_rpc_client_api::custom_error

namespace zelora_json {
template <>
struct Read<zelora_rpc_client_api::custom_error::NodeUnhealthyErrorData> {
    [[nodiscard]] static ReadResult<zelora_rpc_client_api::custom_error::NodeUnhealthyErrorData> from(
        const Value& v);
};
}  // namespace zelora_json
