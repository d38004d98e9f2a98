#pragma once
// libcurl's URL parser, the one behind every request, as this library's readers of URLs use it.

#include <curl/curl.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace velkor_http::detail {

//! A URL as the parser holds it.
using ParsedUrl = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;

//! `text` read by the parser with `flags` (CURLU_*), or null when it refuses it. A NUL byte ends
//! the text for the parser, as it does for a request's URL.
[[nodiscard]] ParsedUrl parse_url(std::string_view text, unsigned flags);

//! One part of a parsed URL, read with `flags`; none when the URL does not have it.
[[nodiscard]] std::optional<std::string> url_part(const ParsedUrl& parsed, CURLUPart which,
                                                  unsigned flags = 0);

}  // namespace velkor_http::detail
