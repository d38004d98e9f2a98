#pragma once
// The RpcSender over HTTP POST: JSON-RPC 2.0 requests numbered by one counter, status 429 retried
// with pauses, the reply's "error" object turned into a typed client error, and transport
// statistics under one reader-writer lock (never held across a network wait or a pause).

#include <atomic>
#include <chrono>
#include <expected>
#include <functional>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "http-client/client.hpp"
#include "rpc-client/nonblocking/rpc_sender.hpp"
#include "runtime/runtime.hpp"

namespace zelora_rpc_client::http_sender {

using Duration = std::chrono::nanoseconds;

//! The logger this module's events go to when one is registered under this name (else it logs nothing).
inline constexpr std::string_view kLogTarget = "zelora_rpc_client::http_sender";

//! Retries after status 429 before the status becomes the call's error.
inline constexpr int32_t kRateLimitRetries = 5;
//! The pause after a 429 without a usable "retry-after".
inline constexpr Duration kDefaultRateLimitPause = std::chrono::milliseconds(500);
//! "retry-after" seconds at or above this are not honoured.
inline constexpr uint64_t kMaxRetryAfterSeconds = 120;

//! The pause after a 429 answer with this "retry-after" value: its seconds when it is an unsigned
//! decimal integer (digits, optionally after one plus sign) below 120, else 500 ms.
Duration rate_limit_pause(std::optional<std::string_view> retry_after);

//! `a + b`; stops the program with "overflow when adding durations" when the sum does not fit.
Duration add_durations(Duration a, Duration b);

//! POSTs `body` to `url` and, after each status 429 while retries are left (kRateLimitRetries),
//! again with the same text once `sleeper` has paused for the answer's "retry-after"
//! (rate_limit_pause); each pause is logged at debug to the logger named `log_target` and then
//! handed to `on_pause`. The last answer, a 429 too when the retries ran out, or the transport's
//! error; a pause that `sleeper` cuts short ends the call as `cancelled`.
velkor_runtime::Task<std::expected<velkor_http::Response, velkor_http::Error>> post_with_rate_limit_retries(
    velkor_http::Client client, std::string url, std::string body, std::vector<velkor_http::Header> headers,
    velkor_runtime::Sleeper sleeper, std::string_view log_target,
    std::function<void(Duration)> on_pause = {});

// Books one call into the sender's statistics when it is destroyed, however the call ended
// (also when its task is abandoned before the end).
class StatsUpdater {
  public:
    StatsUpdater(std::shared_mutex& mutex, rpc_sender::RpcTransportStats& stats);
    ~StatsUpdater();
    StatsUpdater(const StatsUpdater&) = delete;
    StatsUpdater& operator=(const StatsUpdater&) = delete;

    //! Adds a completed rate-limit pause.
    void add_pause(Duration pause) { paused_ = add_durations(paused_, pause); }

  private:
    std::shared_mutex& mutex_;
    rpc_sender::RpcTransportStats& stats_;
    std::chrono::steady_clock::time_point request_started_;
    Duration paused_{};
};

class HttpSender final : public rpc_sender::RpcSender {
  public:
    //! Posts to `url` with `timeout` as the whole-request time-out and as the idle time after which
    //! a pooled connection is closed; its HTTP client runs on `executor` and must be released before
    //! that runtime. `sleeper` makes the rate-limit pauses. Stops the program with "build rpc
    //! client: ..." when the HTTP client cannot be built.
    HttpSender(velkor_runtime::Executor executor, std::string url, Duration timeout,
               velkor_runtime::Sleeper sleeper = velkor_runtime::real_sleeper());

    //! The sender the blocking client uses (real pauses).
    static std::unique_ptr<HttpSender> new_with_timeout(velkor_runtime::Executor executor, std::string url,
                                                        Duration timeout);

    //! One header sent with every request: "solana-client: velkor/2.1.6".
    static std::vector<velkor_http::Header> default_headers();

    velkor_runtime::Task<std::expected<zelora_json::Value, zelora_rpc_client_api::client_error::Error>> send(
        zelora_rpc_client_api::request::RpcRequest request, zelora_json::Value params) const override;
    rpc_sender::RpcTransportStats get_transport_stats() const override;
    std::string url() const override { return url_; }

  private:
    std::string url_;
    velkor_http::Client client_;
    velkor_runtime::Sleeper sleeper_;
    mutable std::atomic<uint64_t> next_request_id_ = 0;
    mutable std::shared_mutex stats_mutex_;
    mutable rpc_sender::RpcTransportStats stats_;
};

}  // namespace zelora_rpc_client::http_sender
