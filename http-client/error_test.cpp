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

}  // namespace
}  // namespace velkor_http
