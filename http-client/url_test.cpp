#include "http-client/url.hpp"

#include <gtest/gtest.h>

namespace velkor_http {
namespace {

TEST(RedactUrl, keeps_scheme_host_and_port_and_masks_the_rest) {
    struct Case {
        const char* url;
        const char* expected;
    };
    const Case cases[] = {
        {"http://127.0.0.1:8899/", "http://127.0.0.1:8899/"},
        {"https://api.devnet.example", "https://api.devnet.example"},
        {"http://[::1]:8899/", "http://[::1]:8899/"},
        {"https://user:secret@node.example/rpc", "https://***@node.example/***"},
        {"https://token@node.example", "https://***@node.example"},
        // Hosted providers put the key in the path.
        {"https://node.example/v2/KEY", "https://node.example/***"},
        {"https://node.example/KEY/", "https://node.example/***"},
        {"https://node.example/?api-key=abc", "https://node.example/?***"},
        {"https://node.example?api-key=abc", "https://node.example?***"},
        {"https://u:p@node.example:8443/v1?k=v&x=y#frag", "https://***@node.example:8443/***?***#***"},
        {"https://node.example/path?", "https://node.example/***?"},
        {"https://node.example/#", "https://node.example/#"},
        {"https://node.example/#a?b", "https://node.example/#***"},
        {"https://node.example#KEY", "https://node.example#***"},
        {"https://node.example\\KEY", "https://node.example/***"},
        // A password holding an '@' masks up to the last one before the host.
        {"https://user:p@ss@node.example/", "https://***@node.example/"},
        // A password holding an unencoded '/', '?', '#' or '\': where the host ends cannot be told, so
        // nothing after the scheme is shown. The same holds for an '@' in the path or query.
        {"https://user:p/ss@node.example/", "https://***"},
        {"https://user:p?ss@node.example/", "https://***"},
        {"https://user:p#ss@node.example/", "https://***"},
        {"https://user:p\\ss@node.example/", "https://***"},
        {"https://user:8899/ss@node.example:8443/rpc", "https://***"},
        {"https://node.example/a@b", "https://***"},
        {"https://node.example/?mail=a@b", "https://***"},
        // Without a scheme the same rules apply from the start.
        {"user:pw@node.example:80/x?y", "***@node.example:80/***?***"},
        {"user:p/w@node.example", "***"},
        {"not a url", "not a url"},
        // "://" inside the path is no scheme.
        {"node.example/a://b?k", "node.example/***?***"},
        {"https://", "https://"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(redact_url(c.url), c.expected) << c.url;
        // Masking a masked URL changes nothing.
        EXPECT_EQ(redact_url(redact_url(c.url)), redact_url(c.url)) << c.url;
    }
}

}  // namespace
}  // namespace velkor_http
