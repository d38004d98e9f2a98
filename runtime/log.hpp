#pragma once
// Where a library's events go. Each library logs under a name of its own (its `kLogTarget`), and
// the program registers one logger per name at the level it chose for that name, so that each
// library is filtered on its own (the simulator caps the HTTP stack, for one). A library never
// falls back to the program's default logger: its events would escape their name's filter there.

#include <spdlog/spdlog.h>

#include <memory>
#include <string_view>

namespace velkor_runtime {

//! The logger registered under `target` when it passes events at `level`; none when no logger has
//! that name or it passes only higher levels, so that callers format nothing in vain.
[[nodiscard]] std::shared_ptr<spdlog::logger> logger_for(std::string_view target,
                                                         spdlog::level::level_enum level);

}  // namespace velkor_runtime
