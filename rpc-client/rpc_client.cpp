#include "rpc-client/rpc_client.hpp"

#include <fmt/format.h>

#include "rpc-client/http_sender.hpp"

namespace zelora_rpc_client::rpc_client {

RpcClient RpcClient::new_with_commitment(std::string url, CommitmentConfig commitment) {
    return RpcClient([&](velkor_runtime::Executor executor) {
        return std::make_unique<nonblocking::rpc_client::RpcClient>(
            http_sender::HttpSender::new_with_timeout(std::move(executor), std::move(url), kRequestTimeout),
            commitment);
    });
}

// The runtime comes first: the transport's HTTP client is bound to its executor, so that every
// connection, timer and task of a call belongs to the private runtime.
RpcClient::RpcClient(const MakeClient& make) {
    auto runtime = velkor_runtime::CurrentThreadRuntime::build();
    if (!runtime)
        zelora_base::stop(fmt::format("failed to build the RPC client's runtime: {}", runtime.error()));
    runtime_ = std::move(*runtime);
    rpc_client_ = make(runtime_->executor());
    VELKOR_ASSERT(rpc_client_ != nullptr, "the blocking RPC client needs an asynchronous client");
}

RpcClient& RpcClient::operator=(RpcClient&& other) noexcept {
    if (this != &other) {
        rpc_client_.reset();
        runtime_ = std::move(other.runtime_);
        rpc_client_ = std::move(other.rpc_client_);
    }
    return *this;
}

// The asynchronous client goes first: its transport holds sockets and timers registered with the
// private runtime, which must outlive them. Dropping the runtime waits for nothing.
RpcClient::~RpcClient() {
    if (runtime_ == nullptr && rpc_client_ == nullptr) return;  // moved from
    VELKOR_ASSERT(runtime_ != nullptr, "runtime");
    rpc_client_.reset();
    runtime_.reset();
}

}  // namespace zelora_rpc_client::rpc_client
