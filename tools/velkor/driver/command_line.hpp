#pragma once
// The command line: the sixteen options with their environment fallbacks, read once into a Config.

#include <expected>
#include <string>
#include <vector>

#include "tools/velkor/base/config.hpp"

namespace velkor {

//! How the command line ended the run instead of giving a Config: help and version (status 0,
//! text for standard output) or a parse error (status 2, text for standard error).
struct ParseExit {
    int status = 0;
    std::string out;
    std::string err;
};

//! Parses `argv` (argv[0] is the program's path) with the six environment fallbacks, read now (an
//! empty variable counts as unset). Numbers are unsigned decimal digits without sign or leading
//! zero ("0" itself aside); anything else, a value out of range, an unknown argument or a missing
//! value is a parse error (status 2; CLI11's message names the option, then a usage hint). An
//! option that takes a value takes the next argument, unless that one names velkor's own options
//! ("--name", "--name=...", or "-" with short flags only, as "-v" or "-vh"): then its value is
//! missing; "-vault.json" or "-" is a value. "--name=" gives no value either: it never takes the
//! next argument. The texts pass the URL redaction (redact_url_or_path for a quoted argument: a
//! URL, a piece of one or a mistyped one shows masked, a file path that starts with "/", "./",
//! "../" or "~" as typed), then each line the output guard (guard_text).
[[nodiscard]] std::expected<Config, ParseExit> parse_config(int argc, const char* const* argv);

//! The values the command line gives the node URL options (--zelora-rpc-url, --solana-rpc-url), as
//! parse_config takes them ("--name value", "--name=value"), each time one is given: for the secret
//! registry before the parse, whose texts may quote any argument.
[[nodiscard]] std::vector<std::string> command_line_urls(int argc, const char* const* argv);

}  // namespace velkor
