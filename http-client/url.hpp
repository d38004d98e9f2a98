#pragma once
// URLs as they may appear in error texts, log lines and banners. Node URLs often carry secrets: an
// API key in the path (https://host/v2/KEY) or the query, credentials in the user information. A
// printed URL keeps only what tells an operator which node is meant, the scheme, host and port, and
// masks the rest.

#include <string>
#include <string_view>

namespace velkor_http {

//! The URL with its user information, path, query and fragment masked as "***", keeping the
//! separators: "https://user:pw@node.example:8443/v2/KEY?api-key=k#f" ->
//! "https://***@node.example:8443/***?***#***". A path that is a lone "/" and an empty query or
//! fragment stay as they are; an empty path stays empty ("https://node.example?***").
//!
//! The masking works on the text alone, before (and whether or not) the URL parses: where the host
//! cannot be told apart from the rest, because an '@' follows the first '/', '\', '?' or '#' (a
//! password holding one of them unencoded, or an '@' in the path or query), everything after the
//! scheme is masked: "https://user:p/ss@node.example/" -> "https://***". Text that is not a URL is
//! masked by the same rules; masking a masked URL changes nothing.
std::string redact_url(std::string_view url);

}  // namespace velkor_http
