#pragma once
// The transport under the asynchronous client: one JSON-RPC call in, the reply's "result" (or the
// call's error) out.

#include <chrono>
#include <cstdint>
#include <expected>
#include <string>

#include "rpc-client-api/client_error.hpp"
#include "rpc-client-api/request.hpp"
#include "runtime/task.hpp"
#include "sdk/json/json.hpp"

namespace zelora_rpc_client::rpc_sender {

struct RpcTransportStats {
    uint64_t requests = 0;                          //!< calls that ended, each counted once
    std::chrono::nanoseconds total_elapsed{};       //!< their summed durations
    std::chrono::nanoseconds total_rate_limited{};  //!< summed pauses after status 429
    bool operator==(const RpcTransportStats&) const = default;
};

// Implementations are used from several threads at once.
class RpcSender {
  public:
    virtual ~RpcSender() = default;

    //! The reply's "result" member, or an error whose request is absent.
    virtual velkor_runtime::Task<
        std::expected<zelora_json::Value, zelora_rpc_client_api::client_error::Error>>
    send(zelora_rpc_client_api::request::RpcRequest request, zelora_json::Value params) const = 0;
    //! A copy of the statistics.
    virtual RpcTransportStats get_transport_stats() const = 0;
    virtual std::string url() const = 0;
};

}  // namespace zelora_rpc_client::rpc_sender
