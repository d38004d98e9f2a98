#pragma once
// What the fuzz targets share. Each target is one libFuzzer executable fed with outside input the
// way it arrives (reply bodies, texts, bytes). Beyond not crashing under the sanitizers, a target
// checks properties of the results; a property that fails stops the program through
// VELKOR_ASSERT, and libFuzzer reports the input that broke it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "sdk/base/stop.hpp"
#include "sdk/base/utf8.hpp"
#include "sdk/json/json.hpp"

namespace velkor_fuzz {

inline std::string_view as_text(const uint8_t* data, size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

inline std::span<const uint8_t> as_bytes(const uint8_t* data, size_t size) { return {data, size}; }

//! A text that leaves the program (a display or debug text): valid UTF-8.
inline void check_text(std::string_view text) {
    VELKOR_ASSERT(zelora_base::utf8::is_valid(text), "a text that leaves the program is not UTF-8");
}

//! Longest error text a reply may cause: fixed texts, lists of variant names, and values quoted in
//! part (256 bytes at most, each escaped in at most 6 characters).
inline constexpr size_t kMaxErrorText = 4096;

//! An error text made from a reply: valid UTF-8, and short whatever the reply holds.
inline void check_error_text(std::string_view text) {
    check_text(text);
    VELKOR_ASSERT(text.size() <= kMaxErrorText, "an error text quotes too much of the reply");
}

//! The body parsed whole, as the clients parse replies; the parser's error text is checked.
inline std::optional<zelora_json::Value> parse_checked(std::string_view body) {
    auto value = zelora_json::parse(body);
    if (!value) {
        check_error_text(value.error().message);
        return std::nullopt;
    }
    return std::move(*value);
}

namespace detail {

// Every string of `value` (the object keys too, when `keys`) repeated to more than kMaxErrorText
// bytes, so that a reader quoting a whole string shows in the length of its error text.
inline zelora_json::Value stretched(const zelora_json::Value& value, bool keys) {
    const auto longer = [](const std::string& text) {
        std::string out = text.empty() ? std::string("x") : text;
        while (out.size() <= kMaxErrorText) out += out;
        return out;
    };
    if (value.is_string()) return longer(value.get_ref<const std::string&>());
    if (value.is_array()) {
        zelora_json::Value out = zelora_json::Value::array();
        for (const auto& element : value) out.push_back(stretched(element, keys));
        return out;
    }
    if (value.is_object()) {
        zelora_json::Value out = zelora_json::Value::object();
        for (const auto& [key, member] : value.items())
            out[keys ? longer(key) : key] = stretched(member, keys);
        return out;
    }
    return value;
}

// The number of strings and keys in `value`.
inline size_t strings_in(const zelora_json::Value& value) {
    if (value.is_string()) return 1;
    size_t count = 0;
    if (value.is_object()) count += value.size();
    if (value.is_structured()) {
        for (const auto& element : value) count += strings_in(element);
    }
    return count;
}

}  // namespace detail

//! Reads `value` as T and returns the record. A failure's text is checked, and so are the texts of
//! reading the value with its strings, and then its keys, made longer than any error text may be
//! (for values with a few strings, to keep each run short).
template <class T>
std::optional<T> read_checked(const zelora_json::Value& value) {
    auto record = zelora_json::read<T>(value);
    if (!record) check_error_text(record.error().message);
    if (detail::strings_in(value) <= 16) {
        for (const bool keys : {false, true}) {
            const auto again = zelora_json::read<T>(detail::stretched(value, keys));
            if (!again) check_error_text(again.error().message);
        }
    }
    if (!record) return std::nullopt;
    return std::move(*record);
}

}  // namespace velkor_fuzz
