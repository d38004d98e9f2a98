#include "http-client/url.hpp"

#include <gtest/gtest.h>

namespace velkor_http {
namespace {

TEST(RedactUrl, masks_userinfo_and_query_only) {
    struct Case {
        const char* url;
        const char* expected;
    };
    const Case cases[] = {
        {"http://127.0.0.1:8899/", "http://127.0.0.1:8899/"},
        {"https://api.devnet.example", "https://api.devnet.example"},
        {"https://user:secret@node.example/rpc", "https://***@node.example/rpc"},
        {"https://token@node.example", "https://***@node.example"},
        {"https://node.example/?api-key=abc", "https://node.example/?***"},
        {"https://node.example?api-key=abc", "https://node.example?***"},
        {"https://u:p@node.example:8443/v1?k=v&x=y#frag", "https://***@node.example:8443/v1?***#frag"},
        {"https://node.example/path?", "https://node.example/path?"},
        {"https://node.example/#a?b", "https://node.example/#a?b"},
        // A password holding an '@' still masks up to the last one before the host.
        {"https://user:p@ss@node.example/", "https://***@node.example/"},
        // An '@' in the path is not userinfo.
        {"https://node.example/a@b", "https://node.example/a@b"},
        {"user:pw@node.example:80/x?y", "***@node.example:80/x?***"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(redact_url(c.url), c.expected) << c.url;
}

TEST(RedactUrl, is_idempotent) {
    const std::string once = redact_url("https://a:b@h/?q=1");
    EXPECT_EQ(redact_url(once), once);
}

}  // namespace
}  // namespace velkor_http
