#pragma once
// The `.env` file: NAME=value lines loaded into the process environment before the options are
// read, so that they serve as the options' environment fallbacks.

#include <expected>
#include <filesystem>
#include <string>

namespace velkor {

//! Loads the nearest regular file named ".env" in the working directory or a parent directory:
//! each variable not already set is set; loading stops at the first malformed line. The path of
//! the file loaded, or why nothing (or not everything) was loaded.
std::expected<std::filesystem::path, std::string> load_dotenv();

}  // namespace velkor
