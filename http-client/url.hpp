#pragma once
// URLs as they may appear in error texts, log lines and banners. Node URLs often carry secrets: an
// API key in the path (https://host/v2/KEY) or the query, credentials in the user information. A
// printed URL keeps only what tells an operator which node is meant, the scheme, host and port,
// and masks the rest.
//
// The masking fails closed: what shows of a URL is what libcurl's own URL parser (the one behind
// every request) reads as its scheme, host and port, and a text the parser refuses shows nothing
// past its scheme. The parser reads a text as libcurl reads a request's URL or a proxy: any
// scheme, and without one a host whose scheme it guesses ("localhost:8899", "node.example/v2/KEY").

#include <string>
#include <string_view>
#include <vector>

namespace velkor_http {

//! The URL as the parser reads it, with its user information, path, query and fragment masked as
//! "***": "https://user:pw@node.example:8443/v2/KEY?api-key=k#f" ->
//! "https://***@node.example:8443/***?***#***". The scheme shows only when the text starts with
//! one (letters, digits, '+', '-' or '.', then ":/"), in lower case; the port only when the text
//! gives one, as its number. A path of "/" and an empty query stay as they are. A text the
//! parser refuses (a port that is no number, as in "https://user:pw" without its "@host"; a
//! blank; an unencoded '@' in the password) shows as its scheme and "://***", or as "***" when it
//! has none; so does one whose host still holds a '%' once the parser has decoded it, which a
//! second reading would decode again. Masking a masked URL changes nothing.
std::string redact_url(std::string_view url);

//! `text` with every URL in it masked by redact_url, the rest unchanged: "error at
//! https://user:pw@node.example/v2/KEY: refused" -> "error at https://***@node.example/***: refused".
//! A URL starts at its scheme ("https://", "http://", any letter followed by letters, digits, '+',
//! '-' or '.', then "://"; an empty scheme is no URL) and ends before the first blank (space, tab,
//! line end, vertical tab, form feed), double or single quote, or at the end of the text; so a URL
//! written in quotes or at the end of a line keeps its quote and its line end. A quote or blank held
//! unencoded inside a URL ends it there; what follows is for the secret registry of the output
//! guard. Masking a masked text changes nothing.
std::string redact_urls(std::string_view text);

//! A text that may be a URL, a piece of one (split off by a blank, or mistyped) or a file path (an
//! argument as typed, a key-file path). It shows as typed only when it is plainly no URL: a path
//! that starts with "/" (not "//"), "./", "../" or "~/", or a word or a number (no '/' at all), and
//! that holds none of ':', '@', '?', '#', '%', ';', '\', a quote, a blank or a control character
//! ("/home/u/keys/payer.json", "./k.json", "payer.json", "-1"). Everything else is masked as a URL
//! by redact_url: "keys/payer.json" shows as "keys/***", "user:pw" as "***", "http:/node.example/KEY"
//! as "http://node.example/***". Masking a masked text changes nothing.
std::string redact_url_or_path(std::string_view text);

//! The parts of `url` that may carry a secret, in the forms a line may show them in, for the
//! output guard's registry: the user information, the user, the password and the login options,
//! the path and each of its segments, the query and each of its values (after the first '=' of an
//! item between '&'s, the item without one), and the fragment, each as written and
//! percent-decoded. The whole text past its scheme when the parser refuses it (what it holds
//! cannot be told apart), and each run of it between blanks and control bytes, the pieces a line
//! may show when it splits the text there.
std::vector<std::string> secret_parts(std::string_view url);

}  // namespace velkor_http
