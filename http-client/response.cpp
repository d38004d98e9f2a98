#include "http-client/response.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "sdk/debug-text/debug_text.hpp"

namespace velkor_http {

namespace {

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) {
                   return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
               };
               return lower(x) == lower(y);
           });
}

bool visible_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b == '\t' || (b >= 0x20 && b < 0x7f);
    });
}

}  // namespace

std::optional<std::string_view> Response::header(std::string_view name) const {
    for (const Header& h : headers) {
        if (!equal_ignoring_case(h.name, name)) continue;
        if (!visible_ascii(h.value)) return std::nullopt;
        return std::string_view(h.value);
    }
    return std::nullopt;
}

std::string Response::debug(std::initializer_list<std::string_view> shown) const {
    std::string listed;
    for (const Header& h : headers) {
        const bool show = std::any_of(shown.begin(), shown.end(),
                                      [&](std::string_view n) { return equal_ignoring_case(n, h.name); });
        if (!show) continue;
        if (!listed.empty()) listed += ", ";
        listed += zelora_debug::quoted(h.name);
        listed += ": ";
        listed += zelora_debug::quoted_excerpt(h.value);
    }
    return zelora_debug::record("Response", {{"url", zelora_debug::quoted(url)},
                                             {"status", std::to_string(status)},
                                             {"headers", fmt::format("{{{}}}", listed)}});
}

}  // namespace velkor_http
