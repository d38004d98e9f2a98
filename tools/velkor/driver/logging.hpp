#pragma once
// The console logger: one line per event on standard output, "<RFC 3339 UTC time, six fraction
// digits> <level, five wide> <message>", coloured unless NO_COLOR is set and not empty.
//
// Filter: SPDLOG_LEVEL holds comma-separated entries, each a level ("debug") for every logger or
// `logger=level` for one logger and the loggers named below it: `zelora_rpc_client` covers
// `zelora_rpc_client::http_sender`, not `zelora_rpc_clientx`. A logger takes the level of its most
// specific entry (the longest name that covers it; of equal ones the last), else of the last
// level-only entry, else "info". Levels are spdlog's names, in any case: trace, debug, info, warn
// (warning), error (err), critical, off. Blanks around entries and empty entries are ignored. One
// invalid entry (an unknown level, a bad logger name, a second "=") makes the whole value invalid;
// then, as when the variable is unset or holds no entry, the default filter applies.
//
// Loggers: the simulator logs through spdlog's default logger, named "velkor"; the libraries log
// through the logger registered under their module's name when there is one (see
// `library_loggers`). Every one of these gets the level the filter gives its name, and all write
// through the one standard-output sink with `LineFormatter`.

#include <spdlog/formatter.h>

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/velkor/base/error.hpp"

namespace velkor {

//! Name of the default logger, through which the simulator's own events go.
inline constexpr std::string_view kLoggerName = "velkor";

//! Writes "<time> <level> <message>" and a line end; with an empty message "<time> <level>". With
//! `colour` the time is dim and the level in its colour, each followed by the reset sequence. The
//! message goes through `guard_text`: one line, no control character, at most `kGuardLimit` bytes.
class LineFormatter final : public spdlog::formatter {
  public:
    explicit LineFormatter(bool colour) : colour_(colour) {}

    void format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) override;
    std::unique_ptr<spdlog::formatter> clone() const override;

  private:
    bool colour_;
};

//! A level for every logger name, read from filter entries.
class LogFilter {
  public:
    //! The filter of a SPDLOG_LEVEL value; absent when an entry is invalid or there is no entry.
    static std::optional<LogFilter> parse(std::string_view text);
    //! `level` for every logger ("debug" with `verbose`, else "info"), with the HTTP transport, the
    //! runtime's I/O reactor and the Solana client capped at "warn".
    static LogFilter default_filter(bool verbose);
    //! The filter of SPDLOG_LEVEL when that holds a valid one, else `default_filter(verbose)`.
    static LogFilter from_environment(bool verbose);

    //! The level of the most specific entry covering `logger`, else the level for every logger.
    spdlog::level::level_enum level_for(std::string_view logger) const;

    bool operator==(const LogFilter&) const = default;

  private:
    spdlog::level::level_enum all_ = spdlog::level::info;
    std::vector<std::pair<std::string, spdlog::level::level_enum>> entries_;
};

//! The names under which the libraries look up their loggers.
std::span<const std::string_view> library_loggers();

//! Installs the process-wide logger: the default logger and one logger per library name, each at
//! the level `LogFilter::from_environment(verbose)` gives it, all writing standard output through
//! one `LineFormatter` (colour unless NO_COLOR is set and not empty).
[[nodiscard]] Result<void> install_logger(bool verbose);

//! The first failed write to standard output (a full disk, a closed
//! file), as "Failed to write to standard output: <system text> (os error <n>)"; none while every
//! line got out.
[[nodiscard]] std::optional<Error> output_failure();
//! Records a failed write to standard output with the system error `number` (0: unknown, taken as
//! EIO); the first one recorded is kept.
void note_output_failure(int number);

}  // namespace velkor
