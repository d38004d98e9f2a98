#include "http-client/url.hpp"

namespace velkor_http {

std::string redact_url(std::string_view url) {
    const size_t scheme_end = url.find("://");
    const size_t authority = scheme_end == std::string_view::npos ? 0 : scheme_end + 3;
    size_t authority_end = url.find_first_of("/?#", authority);
    if (authority_end == std::string_view::npos) authority_end = url.size();

    std::string out(url.substr(0, authority));
    const std::string_view host_part = url.substr(authority, authority_end - authority);
    const size_t at = host_part.rfind('@');
    if (at == std::string_view::npos) {
        out += host_part;
    } else {
        out += "***@";
        out += host_part.substr(at + 1);
    }

    const std::string_view rest = url.substr(authority_end);
    const size_t query = rest.substr(0, rest.find('#')).find('?');
    if (query == std::string_view::npos) {
        out += rest;
        return out;
    }
    const size_t fragment = rest.find('#', query);
    out += rest.substr(0, query + 1);
    const size_t query_len = (fragment == std::string_view::npos ? rest.size() : fragment) - (query + 1);
    if (query_len > 0) out += "***";
    if (fragment != std::string_view::npos) out += rest.substr(fragment);
    return out;
}

}  // namespace velkor_http
