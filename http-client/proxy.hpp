#pragma once
// The proxy a request goes through. The client leaves the choice to libcurl, which reads it from
// the environment for each connection; this reads the same variables by the same rules, so that a
// failed request can name the proxy it went through.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velkor_http {

//! The proxy libcurl uses for `url`, as the variable holds it: none for a URL it sends nothing for
//! (no http or https scheme, a host it cannot write in ASCII), and none when `no_proxy` (else
//! `NO_PROXY`) is "*" or names the URL's host; else `http_proxy` for an http URL (never
//! `HTTP_PROXY`, which a server-side program may have set from a request's "Proxy:" header),
//! `https_proxy` (else `HTTPS_PROXY`) for an https one, else `all_proxy` (else `ALL_PROXY`). An
//! empty variable counts as unset. A `no_proxy` entry (entries are parted by commas or blanks)
//! names a host when it is the host in its ASCII form or a domain the host is in ("example.com"
//! and ".example.com" name "node.example.com", not "myexample.com"; case and a final dot aside; an
//! entry beyond ASCII names nothing), and an IPv4 address when it is the address or a network
//! holding it ("127.0.0.0/8"); a port in an entry makes it name nothing.
[[nodiscard]] std::optional<std::string> environment_proxy(std::string_view url);

//! Every value libcurl may take a proxy from, for the output guard's registry: `http_proxy`,
//! `https_proxy`, `HTTPS_PROXY`, `all_proxy` and `ALL_PROXY` when set and not empty, and each entry
//! of `no_proxy` and `NO_PROXY`.
[[nodiscard]] std::vector<std::string> proxy_settings();

}  // namespace velkor_http
