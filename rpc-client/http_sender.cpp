#include "rpc-client/http_sender.hpp"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <charconv>
#include <mutex>

#include "rpc-client-api/custom_error.hpp"
#include "rpc-client-api/error_object.hpp"
#include "rpc-client-api/response.hpp"
#include "runtime/duration.hpp"
#include "runtime/log.hpp"
#include "sdk/base/stop.hpp"
#include "sdk/debug-text/debug_text.hpp"
#include "version/version.hpp"

namespace zelora_rpc_client::http_sender {

namespace {

using zelora_rpc_client_api::client_error::Error;
using zelora_rpc_client_api::client_error::HttpError;
using zelora_rpc_client_api::request::RpcError;
using zelora_rpc_client_api::request::RpcRequest;
using zelora_rpc_client_api::request::RpcResponseErrorData;
using Outcome = std::expected<zelora_json::Value, Error>;

constexpr int64_t kPreflightFailureCode = -32002;
constexpr int64_t kNodeUnhealthyCode = -32005;

Error http_error(const velkor_http::Error& error) {
    return Error(HttpError{error.display(), error.debug(), {}});
}

// The node's "error" object as the client error of the call. An unreadable one is quoted in part.
Error error_from_object(const zelora_json::Value& error_member) {
    auto object = zelora_json::read<zelora_rpc_client_api::error_object::RpcErrorObject>(error_member);
    if (!object) {
        return Error(RpcError(RpcError::RpcRequestError{
            fmt::format("Failed to deserialize RPC error response: {} [{}]",
                        zelora_debug::excerpt(zelora_json::dump(error_member)), object.error().message)}));
    }
    const auto data_it = error_member.find("data");
    const zelora_json::Value data = data_it == error_member.end() ? zelora_json::Value(nullptr) : *data_it;
    RpcResponseErrorData typed;
    if (object->code == kPreflightFailureCode) {
        if (auto result =
                zelora_json::read<zelora_rpc_client_api::response::RpcSimulateTransactionResult>(data)) {
            typed = RpcResponseErrorData::SendTransactionPreflightFailure{std::move(*result)};
        } else if (auto log = velkor_runtime::logger_for(kLogTarget, spdlog::level::debug)) {
            log->debug("Failed to deserialize RpcSimulateTransactionResult: {}",
                       zelora_debug::record("ReadError",
                                            {{"message", zelora_debug::quoted(result.error().message)}}));
        }
    } else if (object->code == kNodeUnhealthyCode) {
        if (auto unhealthy =
                zelora_json::read<zelora_rpc_client_api::custom_error::NodeUnhealthyErrorData>(data)) {
            typed = RpcResponseErrorData::NodeUnhealthy{unhealthy->num_slots_behind};
        }
    }
    return Error(
        RpcError(RpcError::RpcResponseError{object->code, std::move(object->message), std::move(typed)}));
}

}  // namespace

Duration rate_limit_pause(std::optional<std::string_view> retry_after) {
    if (!retry_after) return kDefaultRateLimitPause;
    std::string_view digits = *retry_after;
    if (digits.starts_with('+')) digits.remove_prefix(1);
    if (digits.empty()) return kDefaultRateLimitPause;
    uint64_t seconds = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), seconds);
    if (ec != std::errc() || end != digits.data() + digits.size() || seconds >= kMaxRetryAfterSeconds) {
        return kDefaultRateLimitPause;
    }
    return std::chrono::seconds(seconds);
}

Duration add_durations(Duration a, Duration b) {
    Duration::rep sum = 0;
    if (__builtin_add_overflow(a.count(), b.count(), &sum))
        zelora_base::stop("overflow when adding durations");
    return Duration(sum);
}

velkor_runtime::Task<std::expected<velkor_http::Response, velkor_http::Error>> post_with_rate_limit_retries(
    velkor_http::Client client, std::string url, std::string body, std::vector<velkor_http::Header> headers,
    velkor_runtime::Sleeper sleeper, std::string_view log_target, std::function<void(Duration)> on_pause) {
    int32_t retries_left = kRateLimitRetries;
    for (;;) {
        auto response = co_await client.post(url, body, headers);
        if (!response || response->status != 429 || retries_left <= 0) co_return response;
        const Duration pause = rate_limit_pause(response->header("retry-after"));
        --retries_left;
        if (auto log = velkor_runtime::logger_for(log_target, spdlog::level::debug)) {
            // Only the redacted URL, the status and "retry-after": other headers may carry
            // credentials.
            log->debug("Too many requests: server responded with {}, {} retries left, pausing for {}",
                       response->debug({"retry-after"}), retries_left, velkor_runtime::duration_debug(pause));
        }
        if (!co_await sleeper(pause))
            co_return std::unexpected(velkor_http::Error(velkor_http::ErrorKind::cancelled, url, ""));
        if (on_pause) on_pause(pause);
    }
}

StatsUpdater::StatsUpdater(std::shared_mutex& mutex, rpc_sender::RpcTransportStats& stats)
    : mutex_(mutex), stats_(stats), request_started_(std::chrono::steady_clock::now()) {}

StatsUpdater::~StatsUpdater() {
    const Duration elapsed = std::max(Duration{}, std::chrono::steady_clock::now() - request_started_);
    std::unique_lock lock(mutex_);
    stats_.requests += 1;
    stats_.total_elapsed = add_durations(stats_.total_elapsed, elapsed);
    stats_.total_rate_limited = add_durations(stats_.total_rate_limited, paused_);
}

HttpSender::HttpSender(velkor_runtime::Executor executor, std::string url, Duration timeout,
                       velkor_runtime::Sleeper sleeper)
    : url_(std::move(url)),
      client_([&] {
          velkor_http::ClientOptions options;
          options.request_timeout = std::chrono::duration_cast<std::chrono::milliseconds>(timeout);
          options.idle_timeout = options.request_timeout;
          options.default_headers = default_headers();
          auto client = velkor_http::Client::build(std::move(executor), std::move(options));
          if (!client) zelora_base::stop(fmt::format("build rpc client: {}", client.error().display()));
          return std::move(*client);
      }()),
      sleeper_(std::move(sleeper)) {}

std::unique_ptr<HttpSender> HttpSender::new_with_timeout(velkor_runtime::Executor executor, std::string url,
                                                         Duration timeout) {
    return std::make_unique<HttpSender>(std::move(executor), std::move(url), timeout);
}

std::vector<velkor_http::Header> HttpSender::default_headers() {
    return {{"solana-client", fmt::format("velkor/{}", zelora_version::Version{}.display())}};
}

rpc_sender::RpcTransportStats HttpSender::get_transport_stats() const {
    std::shared_lock lock(stats_mutex_);
    return stats_;
}

velkor_runtime::Task<Outcome> HttpSender::send(RpcRequest request, zelora_json::Value params) const {
    StatsUpdater stats(stats_mutex_, stats_);
    const uint64_t id = next_request_id_.fetch_add(1, std::memory_order_seq_cst);
    // Written once; every attempt of this call sends the same text with the same id.
    const std::string body = zelora_json::dump(request.build_request_json(id, std::move(params)));
    std::vector<velkor_http::Header> headers{velkor_http::Header{"content-type", "application/json"}};
    auto response =
        co_await post_with_rate_limit_retries(client_, url_, body, std::move(headers), sleeper_, kLogTarget,
                                              [&stats](Duration pause) { stats.add_pause(pause); });
    if (!response) co_return std::unexpected(http_error(response.error()));
    if (response->status < 200 || response->status > 299)
        co_return std::unexpected(http_error(velkor_http::Error::from_status(response->status, url_)));

    auto reply = zelora_json::parse(response->body);
    if (!reply)
        co_return std::unexpected(http_error(velkor_http::Error::decode_body(url_, reply.error().message)));
    if (reply->is_null()) co_return zelora_json::Value(nullptr);
    if (!reply->is_object()) {
        co_return std::unexpected(http_error(velkor_http::Error::decode_body(
            url_, fmt::format("expected a JSON-RPC reply object, got {}", zelora_json::unexpected(*reply)))));
    }
    if (auto error = reply->find("error"); error != reply->end() && error->is_object()) {
        co_return std::unexpected(error_from_object(*error));
    }
    auto result = reply->find("result");
    if (result == reply->end()) co_return zelora_json::Value(nullptr);
    co_return std::move(*result);
}

}  // namespace zelora_rpc_client::http_sender
