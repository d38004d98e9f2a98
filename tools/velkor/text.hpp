#pragma once
// Text helpers the flows, the modes and the readers share: the rule line of the banner and blocks,
// a cut by whole characters, the trim of spaces and tabs, and the guard every text passes on its
// way into a line of output.

#include <cstddef>
#include <string>
#include <string_view>

namespace velkor {

//! The line of 46 "=" characters that frames the banner and the blocks of the modes.
inline constexpr std::string_view kRule = "==============================================";

//! At most the first `count` characters of `text` (whole UTF-8 sequences).
std::string_view first_chars(std::string_view text, size_t count);

//! `text` without its leading and trailing spaces and tabs.
std::string_view trim(std::string_view text);

//! The most bytes `guard_text` writes before the note of a cut.
inline constexpr size_t kGuardLimit = 512;

//! `text` as one safe piece of a line: control characters (C0, DEL and C1) escaped as "\n", "\r",
//! "\t" or "\u{<hex>}", bytes that are not UTF-8 as "\x<hex>", everything else unchanged; when
//! that passes `kGuardLimit` bytes it is cut there at a whole character and "... (<size of
//! `text`> bytes)" follows. Short printable text comes back as it is.
std::string guard_text(std::string_view text);

}  // namespace velkor
