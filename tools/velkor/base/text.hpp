#pragma once
// Text helpers the flows, the modes and the readers share: the rule line of the banner and blocks,
// a cut by whole characters, the trim of spaces and tabs, the hex of a byte prefix, and the guard
// every text passes on its way into a line of output.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "tools/velkor/base/secrets.hpp"

namespace velkor {

//! The line of 46 "=" characters that frames the banner and the blocks of the modes.
inline constexpr std::string_view kRule = "==============================================";

//! At most the first `count` characters of `text` (whole UTF-8 sequences).
std::string_view first_chars(std::string_view text, size_t count);

//! `text` without its leading and trailing spaces and tabs.
std::string_view trim(std::string_view text);

//! Lowercase hex of the first `count` bytes (all of them when fewer).
std::string hex_prefix(std::span<const uint8_t> bytes, size_t count);

//! The most bytes `guard_text` writes, the note of a cut included (16 KiB: room for the logs of a
//! transaction, which a node caps at 10,000 bytes, with the error text around them).
inline constexpr size_t kGuardLimit = 16 * 1024;

//! `text` as one safe piece of a line: every secret of `secrets` replaced by "***" in the text as
//! given, and again once escaped (so that no escape writes one); control characters (C0, DEL and
//! C1), Unicode's format characters (category Cf: the bidirectional controls, the zero-width
//! ones, U+00AD, U+FEFF, the tag characters, ...) and the line and paragraph separators escaped
//! as "\n", "\r", "\t" or "\u{<hex>}", bytes that are not UTF-8 as "\x<hex>", everything else
//! unchanged. When that passes `kGuardLimit` bytes, its head and its tail stay, cut at whole
//! characters, with "... (<size of `text`> bytes) ..." between them, at most `kGuardLimit` bytes in
//! all. Of a text past twice the limit only the ends the cut keeps are masked. Short printable
//! text without a secret comes back as it is.
std::string guard_text(std::string_view text, const SecretRegistry& secrets = secret_registry());

//! Each line of `text` through `guard_text`, the line ends between them kept.
std::string guard_lines(std::string_view text, const SecretRegistry& secrets = secret_registry());

//! `guard_lines` of a text formed around pieces that passed `guard_text` before: a line that holds
//! the note of a piece's cut and is cut again keeps that note, which gives the size of the piece as
//! given, in place of its own.
std::string guard_lines_of_pieces(std::string_view text, const SecretRegistry& secrets = secret_registry());

}  // namespace velkor
