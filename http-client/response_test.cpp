#include "http-client/response.hpp"

#include <gtest/gtest.h>

#include "http-client/error.hpp"

namespace velkor_http {
namespace {

TEST(Response, header_lookup_ignores_case_and_needs_visible_ascii) {
    Response response;
    response.headers = {{"Retry-After", "3"},
                        {"retry-after", "9"},
                        {"X-Bin", "a\x01z"},
                        {"X-Utf8", "caf\xc3\xa9"},
                        {"X-Tab", "a\tb"}};
    EXPECT_EQ(response.header("retry-after"), "3");
    EXPECT_EQ(response.header("RETRY-AFTER"), "3");
    EXPECT_EQ(response.header("x-bin"), std::nullopt);
    EXPECT_EQ(response.header("x-utf8"), std::nullopt);
    EXPECT_EQ(response.header("x-tab"), "a\tb");
    EXPECT_EQ(response.header("missing"), std::nullopt);
}

TEST(Response, debug_lists_only_the_named_headers) {
    Response response;
    response.status = 429;
    response.url = "http://127.0.0.1:1/";
    response.headers = {{"Set-Cookie", "session=secret"}, {"Retry-After", "3"}};
    EXPECT_EQ(response.debug({"retry-after"}),
              R"(Response { url: "http://127.0.0.1:1/", status: 429, headers: {"Retry-After": "3"} })");
    EXPECT_EQ(response.debug({}), R"(Response { url: "http://127.0.0.1:1/", status: 429, headers: {} })");
}

TEST(HttpError, texts_name_the_redacted_url) {
    struct Case {
        Error error;
        const char* display;
    };
    const Case cases[] = {
        {Error::from_status(429, "http://h/?key=1"),
         "HTTP status client error (429 Too Many Requests) for url (http://h/?***)"},
        {Error::from_status(503, "http://h/"),
         "HTTP status server error (503 Service Unavailable) for url (http://h/)"},
        {Error::from_status(302, "http://h/"), "HTTP status (302 Found) for url (http://h/)"},
        {Error::from_status(299, "http://h/"), "HTTP status (299) for url (http://h/)"},
        {Error(ErrorKind::timeout, "http://a:b@h/", "Operation timed out"),
         "error sending request for url (http://***@h/): Operation timed out"},
        {Error::decode_body("http://h/", "expected value at line 1 column 1"),
         "error decoding response body for url (http://h/): expected value at line 1 column 1"},
        {Error(ErrorKind::builder, "ftp://h/", "URL scheme ftp is not http or https"),
         "builder error for url (ftp://h/): URL scheme ftp is not http or https"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.error.display(), c.display);
    EXPECT_EQ(Error::from_status(404, "http://h/").debug(),
              R"(Error { kind: Status, url: "http://h/", status: Some(404), detail: "" })");
}

}  // namespace
}  // namespace velkor_http
