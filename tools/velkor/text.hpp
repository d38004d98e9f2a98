#pragma once
// Text helpers the flows, the modes and the readers share: the rule line of the banner and blocks,
// a cut by whole characters, and the trim of spaces and tabs.

#include <cstddef>
#include <string_view>

namespace velkor {

//! The line of 46 "=" characters that frames the banner and the blocks of the modes.
inline constexpr std::string_view kRule = "==============================================";

//! At most the first `count` characters of `text` (whole UTF-8 sequences).
std::string_view first_chars(std::string_view text, size_t count);

//! `text` without its leading and trailing spaces and tabs.
std::string_view trim(std::string_view text);

}  // namespace velkor
