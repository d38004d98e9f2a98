#pragma once
// Failures of the HTTP client. Every text names the URL, redacted, and any URL its reason quotes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velkor_http {

enum class ErrorKind {
    builder,         //!< the request could not be built: unusable URL, unsupported scheme
    connect,         //!< name resolution, proxy or TCP connection failed
    timeout,         //!< the whole-request time-out expired
    tls,             //!< TLS handshake or certificate / host-name verification failed
    request,         //!< sending or receiving failed after the connection was made
    body_too_large,  //!< the (decompressed) body exceeded the client's cap
    decode,          //!< the body could not be decoded (content encoding, or the caller's JSON)
    status,          //!< the caller turned a response status into an error
    cancelled,       //!< the caller's operation was cancelled
};

//! "Builder", "Connect", ... as the debug text names the kind.
std::string debug(ErrorKind kind);

class Error {
  public:
    Error(ErrorKind kind, std::string_view url, std::string detail,
          std::optional<uint16_t> status = std::nullopt);

    //! A status error: "HTTP status client error (404 Not Found) for url (...)".
    static Error from_status(uint16_t status, std::string_view url);
    //! A body the caller could not read: "error decoding response body for url (...): detail".
    static Error decode_body(std::string_view url, std::string detail);

    ErrorKind kind() const { return kind_; }
    //! The redacted URL.
    const std::string& url() const { return url_; }
    const std::optional<uint16_t>& status() const { return status_; }
    //! The reason, made valid UTF-8 (libcurl's messages may quote the peer's bytes), every URL in it
    //! redacted (they may quote a proxy's, credentials and all).
    const std::string& detail() const { return detail_; }

    //! The proxy libcurl was to take: masked by redact_url where the reason quotes it as given
    //! (libcurl quotes a value it cannot use), and, when the request `went_to_proxy`, named after
    //! the reason as " (through proxy <proxy>)", unless the reason names it already.
    void add_proxy(std::string_view proxy, bool went_to_proxy);

    //! One line naming what failed, the URL and the reason.
    std::string display() const;
    //! Error { kind: Timeout, url: "...", status: None, detail: "..." }
    std::string debug() const;

  private:
    ErrorKind kind_;
    std::string url_;
    std::string detail_;
    std::optional<uint16_t> status_;
};

//! The reason phrase of a status ("Too Many Requests"), empty for codes without one.
std::string_view reason_phrase(uint16_t status);

}  // namespace velkor_http
