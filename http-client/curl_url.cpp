#include "http-client/curl_url.hpp"

#include <memory>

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
    const CURLUcode code = curl_url_get(parsed.get(), which, &text, flags);
    // Freed on every path: libcurl 7.88 may hand back a text with an error (a host it cannot
    // write in its ASCII form comes back as given with CURLUE_OUT_OF_MEMORY).
    const std::unique_ptr<char, void (*)(void*)> owned(text, &curl_free);
    if (code != CURLUE_OK || text == nullptr) return std::nullopt;
    return std::string(text);
}

}  // namespace velkor_http::detail
