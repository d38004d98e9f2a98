#pragma once
// One notation for the debug text of every value and error:
//   tuple payload   Name(a, b)
//   record          Name { field: value, other: value }
//   text            "quoted with \"backslash\" escapes"
//   optional        None / Some(value)
//   list            [a, b]
// Numbers are decimal. Builders take already formatted member texts.

#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zelora_debug {

//! The text in double quotes; backslash, double quote and control characters escaped, and each
//! part that is not UTF-8 shown as U+FFFD.
std::string quoted(std::string_view text);

// Values from outside (a node's reply, a header) are quoted in error and log texts in part only: at
// most kExcerptLimit bytes, cut between two characters, followed by a note of the whole length,
// " (first 256 of 62914560 bytes)". A value that fits is quoted whole, without a note.

//! Most bytes of an outside value that a text quotes.
inline constexpr size_t kExcerptLimit = 256;
//! The part of `text` that is quoted: the whole, or its first characters within kExcerptLimit bytes.
std::string_view excerpt_part(std::string_view text);
//! Empty when `text` is quoted whole, else " (first N of M bytes)".
std::string excerpt_note(std::string_view text);
//! The quoted part made valid UTF-8 (not escaped), then the note.
std::string excerpt(std::string_view text);
//! `quoted` of the quoted part, then the note.
std::string quoted_excerpt(std::string_view text);
//! One character in single quotes, escaped as in `quoted` (a single quote is escaped too).
std::string quoted_char(char32_t c);
//! Name(a, b); a bare Name when there are no fields.
std::string tuple(std::string_view name, std::initializer_list<std::string_view> fields);
//! Name { a: x, b: y }; a bare Name when there are no fields.
std::string record(std::string_view name,
                   std::initializer_list<std::pair<std::string_view, std::string_view>> fields);
//! [a, b]
std::string list(std::span<const std::string> items);
//! None, or Some(text).
std::string option(const std::optional<std::string>& text);

//! The decimal digits of an integer member.
inline constexpr auto decimal = [](auto number) { return std::to_string(number); };

//! None, or Some(show(value)), e.g. option(slots_behind, decimal).
template <class T, class Show>
std::string option(const std::optional<T>& value, Show show) {
    return value ? option(std::optional<std::string>(show(*value))) : option(std::nullopt);
}

//! [show(a), show(b)], e.g. list(lines, quoted).
template <class T, class Show>
std::string list(const std::vector<T>& items, Show show) {
    std::vector<std::string> texts;
    texts.reserve(items.size());
    for (const auto& item : items) texts.emplace_back(show(item));
    return list(texts);
}

}  // namespace zelora_debug
