#pragma once
// The `.env` file: NAME=value lines loaded into the process environment before the options are
// read, so that they serve as the options' environment fallbacks.
//
// Line syntax (one definition per line; a line end may be "\n" or "\r\n"):
// - Blank lines and lines whose first non-blank character is "#" set nothing.
// - `NAME=value`, optionally preceded by `export` and blanks. NAME is letters, digits and "_", not
//   starting with a digit. Blanks (spaces, tabs) around the line, the name and the "=" are ignored.
// - Unquoted value: the text up to the end of the line or up to a "#" that follows a blank (an
//   inline comment), without surrounding blanks; a "#" inside a word (`http://host/#part`) and
//   quotes inside the text are kept. `NAME=` sets the empty text.
// - 'single-quoted': taken literally up to the next "'".
// - "double-quoted": \n, \t, \r, \", \\ and \$ stand for a line feed, a tab, a carriage return and
//   the second character; any other backslash is kept as it is.
// - A quoted value ends on its line; after the closing quote only blanks and an inline comment may
//   follow.
// - "$NAME" and "${NAME}" are not expanded: the value is the text as written.
// Anything else (no "=", a bad name, an unterminated quote, text after a closing quote, a NUL byte) is a
// malformed line. A name defined twice in the file keeps its first value.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace velkor {

//! Loads the nearest regular file named ".env" in the working directory or a parent directory (an
//! entry of that name that is not a regular file, such as a directory, is passed over): each
//! variable not already set, or set but empty, is set; loading stops at the first malformed line, earlier
//! lines stay set. The path of the file loaded, or why nothing (or not everything) was loaded.
[[nodiscard]] std::expected<std::filesystem::path, std::string> load_dotenv();

//! One line of a `.env` file: nothing (blank or comment), a NAME and its value, or malformed (an
//! error saying why).
[[nodiscard]] std::expected<std::optional<std::pair<std::string, std::string>>, std::string>
parse_dotenv_line(std::string_view line);

}  // namespace velkor
