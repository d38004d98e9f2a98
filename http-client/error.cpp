/*
 * Builds the client's error values and their texts: the constructor stores the URL redacted and
 * the reason as valid UTF-8 with its URLs redacted, so every later reader sees only those forms.
 * add_proxy may then rewrite the reason in place, and display and debug format the stored fields,
 * display taking its status wording from reason_phrase.
 */
#include "http-client/error.hpp"

#include <fmt/format.h>

#include "http-client/url.hpp"
#include "sdk/base/utf8.hpp"
#include "sdk/debug-text/debug_text.hpp"

namespace velkor_http {

// Kept in step with ErrorKind. "Unknown" is returned only for a value outside the listed
// enumerators.
std::string debug(ErrorKind kind) {
    switch (kind) {
        case ErrorKind::builder:
            return "Builder";
        case ErrorKind::connect:
            return "Connect";
        case ErrorKind::timeout:
            return "Timeout";
        case ErrorKind::tls:
            return "Tls";
        case ErrorKind::request:
            return "Request";
        case ErrorKind::body_too_large:
            return "BodyTooLarge";
        case ErrorKind::decode:
            return "Decode";
        case ErrorKind::status:
            return "Status";
        case ErrorKind::cancelled:
            return "Cancelled";
    }
    return "Unknown";
}

// The reason is made valid UTF-8 first and then redacted, so detail_ and the texts built from it
// hold the reason only in that form.
Error::Error(ErrorKind kind, std::string_view url, std::string detail, std::optional<uint16_t> status)
    : kind_(kind),
      url_(redact_url(url)),
      detail_(redact_urls(zelora_base::utf8::to_valid(detail))),
      status_(status) {}

Error Error::from_status(uint16_t status, std::string_view url) {
    return Error(ErrorKind::status, url, "", status);
}

Error Error::decode_body(std::string_view url, std::string detail) {
    return Error(ErrorKind::decode, url, std::move(detail));
}

// Runs after construction, since the proxy only becomes known once the transfer has failed.
void Error::add_proxy(std::string_view proxy, bool went_to_proxy) {
    const std::string given = zelora_base::utf8::to_valid(proxy);
    const std::string masked = redact_url(given);
    for (size_t at = given.empty() ? std::string::npos : detail_.find(given); at != std::string::npos;
         at = detail_.find(given, at + masked.size()))
        detail_.replace(at, given.size(), masked);
    if (!went_to_proxy || detail_.find(masked) != std::string::npos) return;
    detail_ += fmt::format(" (through proxy {})", masked);
}

std::string Error::display() const {
    switch (kind_) {
        case ErrorKind::builder:
            return fmt::format("builder error for url ({}): {}", url_, detail_);
        case ErrorKind::connect:
        case ErrorKind::timeout:
        case ErrorKind::tls:
        case ErrorKind::request:
            return fmt::format("error sending request for url ({}): {}", url_, detail_);
        case ErrorKind::body_too_large:
        case ErrorKind::decode:
            return fmt::format("error decoding response body for url ({}): {}", url_, detail_);
        case ErrorKind::cancelled:
            return fmt::format("request for url ({}) cancelled", url_);
        case ErrorKind::status: {
            // A missing status is shown as 0, which has no reason phrase and no family, giving
            // "HTTP status (0)".
            const uint16_t code = status_.value_or(0);
            const std::string_view reason = reason_phrase(code);
            const std::string status_text =
                reason.empty() ? std::to_string(code) : fmt::format("{} {}", code, reason);
            // 404 gives "client error (404 Not Found)", 302 gives "(302 Found)", and 418, which
            // has no phrase, gives "client error (418)".
            const char* family = code >= 500 && code < 600   ? "server error "
                                 : code >= 400 && code < 500 ? "client error "
                                                             : "";
            return fmt::format("HTTP status {}({}) for url ({})", family, status_text, url_);
        }
    }
    return detail_;
}

std::string Error::debug() const {
    // Prints "Some(404)" or "None". The URL and detail are passed through zelora_debug::quoted.
    const std::string status = status_ ? fmt::format("Some({})", *status_) : "None";
    return zelora_debug::record("Error", {{"kind", velkor_http::debug(kind_)},
                                          {"url", zelora_debug::quoted(url_)},
                                          {"status", status},
                                          {"detail", zelora_debug::quoted(detail_)}});
}

// Covers only the codes listed. Any other code yields an empty view, and display then prints the
// bare number.
std::string_view reason_phrase(uint16_t status) {
    switch (status) {
        case 100:
            return "Continue";
        case 101:
            return "Switching Protocols";
        case 200:
            return "OK";
        case 201:
            return "Created";
        case 202:
            return "Accepted";
        case 204:
            return "No Content";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 303:
            return "See Other";
        case 304:
            return "Not Modified";
        case 307:
            return "Temporary Redirect";
        case 308:
            return "Permanent Redirect";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 408:
            return "Request Timeout";
        case 413:
            return "Payload Too Large";
        case 415:
            return "Unsupported Media Type";
        case 429:
            return "Too Many Requests";
        case 500:
            return "Internal Server Error";
        case 501:
            return "Not Implemented";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        case 504:
            return "Gateway Timeout";
        default:
            return "";
    }
}

}  // namespace velkor_http
