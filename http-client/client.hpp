#pragma once
// The HTTP client under the JSON-RPC transports: libcurl's multi interface driven by the runtime's
// event loop. A request suspends its task until the transfer completes, and no thread waits on the
// network. Requests may be made from any thread and any number at once.
//
// A client runs one libcurl multi handle per core, each on a strand of its own, so that concurrent
// requests proceed on several workers at once. A request goes to the first loop with nothing in
// flight (the least busy one when all are busy): requests made one at a time keep to the first
// loop and its pooled connection, and the client holds about as many connections as it had
// requests in flight at once. Each loop pools the connections of its own transfers (libcurl does
// not support one connection cache used from several threads); the TLS session and DNS caches are
// shared by all loops.
//
// Per request: POST of the given body with the client's default headers plus the given ones; no
// redirects followed; responses decompressed (every encoding libcurl supports: gzip, deflate,
// Brotli); proxies taken from the usual environment variables (http_proxy, https_proxy, all_proxy,
// no_proxy; proxy.hpp), and a failure through one names it; TLS through OpenSSL with host-name
// verification and the system trust store, whose bundle and directory SSL_CERT_FILE and
// SSL_CERT_DIR replace (each when set and not empty, read when the client is built) as they do
// OpenSSL's default paths; only http and https URLs.
//
// Each finished transfer logs one debug line under `kLogTarget`: the redacted URL and, for an
// answer, its status, the HTTP version and whether a pooled or a new connection carried it; for a
// failure, how many connections it opened and libcurl's reason.

#include <chrono>
#include <cstddef>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "http-client/error.hpp"
#include "http-client/response.hpp"
#include "runtime/runtime.hpp"
#include "runtime/task.hpp"

namespace velkor_http {

//! The logger the transport writes to when one is registered under this name (else it logs nothing).
inline constexpr std::string_view kLogTarget = "velkor_http";

struct ClientOptions {
    //! Limit of one whole request, connection and body included.
    std::chrono::milliseconds request_timeout{std::chrono::seconds(30)};
    //! A pooled connection idle for longer is closed instead of reused (whole seconds, at least 1).
    std::chrono::milliseconds idle_timeout{std::chrono::seconds(30)};
    //! Largest body accepted, counted after decompression.
    std::size_t max_body_bytes = 64 * 1024 * 1024;
    //! Sent with every request.
    std::vector<Header> default_headers;
};

// A shared handle: copies use the same connection pool. The client works on the runtime of the
// executor it is built with and must be released before that runtime.
class Client {
  public:
    //! A client whose transfers run on `executor` (each loop serialised on a strand of it); reads
    //! SSL_CERT_FILE and SSL_CERT_DIR.
    [[nodiscard]] static std::expected<Client, Error> build(velkor_runtime::Executor executor,
                                                            ClientOptions options = {});

    //! POSTs `body` to `url`. Any status is a response; failures to build, send or read the request
    //! are errors. Cancelling the task aborts the transfer (the error kind is `cancelled`).
    velkor_runtime::Task<std::expected<Response, Error>> post(std::string url, std::string body,
                                                              std::vector<Header> headers = {}) const;

    const ClientOptions& options() const;

    class Impl;

  private:
    explicit Client(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
    std::shared_ptr<Impl> impl_;
};

}  // namespace velkor_http
