#include "http-client/curl_url.hpp"

namespace velkor_http::detail {

ParsedUrl parse_url(std::string_view text, unsigned flags) {
    ParsedUrl parsed(curl_url(), &curl_url_cleanup);
    if (parsed == nullptr ||
        curl_url_set(parsed.get(), CURLUPART_URL, std::string(text).c_str(), flags) != CURLUE_OK)
        return ParsedUrl(nullptr, &curl_url_cleanup);
    return parsed;
}

std::optional<std::string> url_part(const ParsedUrl& parsed, CURLUPart which, unsigned flags) {
    char* text = nullptr;
    if (curl_url_get(parsed.get(), which, &text, flags) != CURLUE_OK || text == nullptr) return std::nullopt;
    std::string out(text);
    curl_free(text);
    return out;
}

}  // namespace velkor_http::detail
