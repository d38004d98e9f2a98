#pragma once
// URLs as they may appear in error texts and log lines: node URLs often carry an API key in the
// query string or credentials in the userinfo, so both are masked wherever a URL is printed.

#include <string>
#include <string_view>

namespace velkor_http {

//! The URL with its userinfo replaced by "***" and its query string by "***":
//! "https://user:pw@node.example/rpc?api-key=k#f" -> "https://***@node.example/rpc?***#f".
//! Text that is not a URL is masked by the same rules.
std::string redact_url(std::string_view url);

}  // namespace velkor_http
