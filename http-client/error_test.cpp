#include "http-client/error.hpp"

#include <gtest/gtest.h>

namespace velkor_http {
namespace {

// libcurl's messages can carry bytes from the peer (a certificate's subject name, say).
TEST(HttpError, detail_from_the_transfer_is_valid_utf8) {
    const Error error(ErrorKind::tls, "https://node.example/", "subject name 'n\xff\xed\xa0\x80'");
    EXPECT_EQ(error.detail(), "subject name 'n\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd'");
    EXPECT_EQ(error.display(),
              "error sending request for url (https://node.example/): subject name "
              "'n\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd'");
}

// ... and the proxy's URL as the environment gave it, credentials included.
TEST(HttpError, urls_in_the_detail_are_redacted) {
    const Error error(ErrorKind::connect, "https://node.example/v2/KEY",
                      "Unsupported proxy scheme for 'socks9://user:pw@proxy.example:1080'");
    EXPECT_EQ(error.detail(), "Unsupported proxy scheme for 'socks9://***@proxy.example:1080'");
    EXPECT_EQ(error.display(),
              "error sending request for url (https://node.example/***): Unsupported proxy scheme for "
              "'socks9://***@proxy.example:1080'");
}

// The proxy a request went to follows the reason, masked as a URL is, its closing parenthesis
// kept; a reason that names it already, or a request that never went to it, gets no note. Where
// the reason quotes the proxy as the environment gave it, that shows masked.
TEST(HttpError, names_the_proxy_after_the_reason) {
    struct Case {
        const char* detail;
        const char* proxy;
        bool went_to_proxy;
        const char* expected;
    };
    const Case cases[] = {
        {"Failed to connect to 127.0.0.1 port 9 after 0 ms: Couldn't connect to server", "http://127.0.0.1:9",
         true,
         "Failed to connect to 127.0.0.1 port 9 after 0 ms: Couldn't connect to server (through proxy "
         "http://127.0.0.1:9)"},
        {"Operation timed out", "http://user:PW@proxy.example:3128/KEY?k=K", true,
         "Operation timed out (through proxy http://***@proxy.example:3128/***?***)"},
        {"Received HTTP code 407 from proxy after CONNECT", "user:PW@proxy.example:3128", true,
         "Received HTTP code 407 from proxy after CONNECT (through proxy ***@proxy.example:3128)"},
        {"Unsupported proxy scheme for 'socks9://user:PW@proxy.example:1080'",
         "socks9://user:PW@proxy.example:1080", true,
         "Unsupported proxy scheme for 'socks9://***@proxy.example:1080'"},
        // libcurl refused the request before it went out (a host name it cannot convert), or could
        // not resolve or read the proxy: its reason says so.
        {"URL using bad/illegal format or missing URL", "http://127.0.0.1:9", false,
         "URL using bad/illegal format or missing URL"},
        {"Could not resolve proxy: nonexistent.invalid", "nonexistent.invalid:5", false,
         "Could not resolve proxy: nonexistent.invalid"},
        {"Unsupported proxy syntax in 'user:SECRET@127.0.0.1:badport'", "user:SECRET@127.0.0.1:badport",
         false, "Unsupported proxy syntax in '***'"},
    };
    for (const Case& c : cases) {
        Error error(ErrorKind::connect, "https://node.example/v2/KEY", c.detail);
        error.add_proxy(c.proxy, c.went_to_proxy);
        EXPECT_EQ(error.detail(), c.expected);
        EXPECT_EQ(error.display(),
                  std::string("error sending request for url (https://node.example/***): ") + c.expected);
    }
}

}  // namespace
}  // namespace velkor_http
