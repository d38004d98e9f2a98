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

}  // namespace
}  // namespace velkor_http
