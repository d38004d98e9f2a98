#pragma once
// Internal to the fake node's servers: reading the head of an HTTP/1.1 request.

#include <algorithm>
#include <cctype>
#include <string_view>

namespace velkor_fake_node::http_head {

//! Whether `a` and `b` are the same text but for the case of ASCII letters.
inline bool equal_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

//! `text` without the spaces and tabs at either end.
inline std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

//! Calls `visit(name, value)`, both trimmed, for each header line of `head`: a request line and the
//! header lines after it, without the blank line that ends them. Lines without a colon are skipped.
template <class Visit>
void for_each_header(std::string_view head, Visit visit) {
    size_t line_end = head.find("\r\n");
    while (line_end != std::string_view::npos) {
        const size_t start = line_end + 2;
        line_end = head.find("\r\n", start);
        const std::string_view line = head.substr(
            start, line_end == std::string_view::npos ? std::string_view::npos : line_end - start);
        const size_t colon = line.find(':');
        if (colon != std::string_view::npos) visit(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
    }
}

}  // namespace velkor_fake_node::http_head
