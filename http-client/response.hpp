#pragma once
// A complete HTTP response: status, headers in arrival order and the decoded body.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velkor_http {

struct Header {
    std::string name;
    std::string value;  //!< raw bytes as received, surrounding blanks removed
};

struct Response {
    uint16_t status = 0;
    std::vector<Header> headers;
    std::string body;
    std::string url;  //!< the request URL, redacted

    //! The first value of the header `name` (compared without case) when it is visible ASCII
    //! (blank, tab and 0x21-0x7e); none when absent or not visible ASCII.
    std::optional<std::string_view> header(std::string_view name) const;

    //! Response { url: "...", status: 429, headers: {"retry-after": "3"} }, listing only the headers
    //! named in `shown` (headers such as set-cookie may carry credentials); long values in part.
    std::string debug(std::initializer_list<std::string_view> shown) const;
};

}  // namespace velkor_http
