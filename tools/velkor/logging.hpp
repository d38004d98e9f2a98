#pragma once
// The console logger: one line per event on standard output, "<RFC 3339 UTC time, six fraction
// digits> <level, five wide> <message>", coloured unless NO_COLOR is set and not empty.

#include "tools/velkor/error.hpp"

namespace velkor {

//! Installs the process-wide logger: the filter of SPDLOG_LEVEL when it is set and valid, else the
//! default ("debug" with `verbose`, else "info", with the HTTP stack and Solana client capped at warn).
Result<void> install_logger(bool verbose);

}  // namespace velkor
