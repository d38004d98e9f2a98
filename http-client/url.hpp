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

//! `text` with every URL in it masked by redact_url, the rest unchanged: "error at
//! https://user:pw@node.example/v2/KEY: refused" -> "error at https://***@node.example/***: refused".
//! A URL starts at its scheme ("https://", "http://", any letter followed by letters, digits, '+',
//! '-' or '.', then "://"; an empty scheme is no URL) and ends before the first blank (space, tab,
//! line end, vertical tab, form feed), double or single quote, or at the end of the text; so a URL
//! written in quotes or at the end of a line keeps its quote and its line end. A quote or blank held
//! unencoded inside a URL ends it there, and what follows shows; where the caller knows a URL's
//! extent, redact_url on it masks all of it. Masking a masked text changes nothing.
std::string redact_urls(std::string_view text);

//! A text that may be a URL, a piece of one (split off by a blank, or mistyped) or a file path (an
//! argument as typed, a value given to the wrong option). A path that starts with "/" (not "//" or
//! "/\"), "./", "../" or "~" and holds no '@', '?' or '#' shows as typed, only the URLs inside it
//! masked (redact_urls). Anything else is taken as a URL, since a URL reader, or one typo away from
//! one, may take it so: with a scheme ("https://...") it is masked by redact_url; without one, its
//! first segment (up to the first '/', '\', '?' or '#') stands for the host and stays, but for user
//! information ("***@") and what follows a ':' other than digits ("user:***"), and the rest is
//! masked as redact_url masks a path, query and fragment. So "localhost/v2/KEY" shows as
//! "localhost/***", "//node.example/v2/KEY" as "/***", "http:/node.example/v2/KEY" as "http:/***",
//! "node.example:8443/v2/KEY" as "node.example:8443/***", and a relative path without its "./"
//! ("keys/payer.json") as "keys/***", since it cannot be told from a host and a path; a word or a
//! number ("abc", "5", "-1", "payer.json") shows as typed. Masking a masked text changes nothing.
std::string redact_url_or_path(std::string_view text);

}  // namespace velkor_http
