/*
 * Sets up spdlog for the program: one shared sink writes each event to standard output as a single
 * flushed line, formatted by LineFormatter as a UTC timestamp with microseconds, a five-character
 * level name and the guarded message, with ANSI colour when enabled. LogFilter picks each logger's
 * level from SPDLOG_LEVEL, or from a default that caps some noisy library loggers at warn.
 * install_logger builds the filter, makes the default logger and replaces each logger in
 * kLibraryLoggers with one on the same sink. A failed write is not thrown; the first error number
 * is kept in output_errno until output_failure reads it.
 */
#include "tools/velkor/driver/logging.hpp"

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>
#include <stdlib.h>
#include <time.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <iterator>
#include <mutex>

#include "http-client/client.hpp"
#include "rpc-client/http_sender.hpp"
#include "rpc-client/nonblocking/rpc_client.hpp"
#include "rpc-client/nonblocking/spinner.hpp"
#include "runtime/runtime.hpp"
#include "solana-client/rpc_client.hpp"
#include "tools/velkor/base/text.hpp"

namespace velkor {

namespace {

using spdlog::level::level_enum;

// Wrapped around the timestamp only while colour is on.
constexpr std::string_view kDim = "\x1b[2m";
constexpr std::string_view kReset = "\x1b[0m";

// The loggers install_logger drops and registers again on the program's sink, so library output
// shares its format and filter.
constexpr std::array<std::string_view, 5> kLibraryLoggers = {
    zelora_rpc_client::http_sender::kLogTarget,
    zelora_rpc_client::nonblocking::rpc_client::kLogTarget,
    velkor_solana::kLogTarget,
    velkor_http::kLogTarget,
    velkor_runtime::kLogTarget,
};

// The loggers the default filter caps at warn: the HTTP transport (which connection carried each
// request), the runtime (whose asio loop is the I/O reactor; its shutdown) and the Solana client.
constexpr std::array<std::string_view, 3> kCappedLoggers = {
    velkor_http::kLogTarget, velkor_runtime::kLogTarget, velkor_solana::kLogTarget};

// Texts are all five characters wide, so messages line up after the level.
struct LevelText {
    std::string_view text;
    std::string_view colour;
};

// Every level other than trace, debug, info and warn falls to the default branch and prints as
// ERROR.
LevelText level_text(level_enum level) {
    switch (level) {
        case spdlog::level::trace:
            return {"TRACE", "\x1b[35m"};
        case spdlog::level::debug:
            return {"DEBUG", "\x1b[34m"};
        case spdlog::level::info:
            return {" INFO", "\x1b[32m"};
        case spdlog::level::warn:
            return {" WARN", "\x1b[33m"};
        default:
            return {"ERROR", "\x1b[31m"};  // error and critical
    }
}

void append(spdlog::memory_buf_t& dest, std::string_view text) {
    dest.append(text.data(), text.data() + text.size());
}

// ASCII only, so the result does not depend on the locale.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Case-insensitive: "WARNING" becomes "warning" and maps to warn; an unknown word gives nullopt,
// which makes LogFilter::parse reject the whole text.
std::optional<level_enum> parse_level(std::string_view text) {
    std::string name;
    for (char c : text) name += lower(c);
    static constexpr std::array<std::pair<std::string_view, level_enum>, 9> kNames = {{
        {"trace", spdlog::level::trace},
        {"debug", spdlog::level::debug},
        {"info", spdlog::level::info},
        {"warn", spdlog::level::warn},
        {"warning", spdlog::level::warn},
        {"error", spdlog::level::err},
        {"err", spdlog::level::err},
        {"critical", spdlog::level::critical},
        {"off", spdlog::level::off},
    }};
    for (const auto& [known, level] : kNames)
        if (name == known) return level;
    return std::nullopt;
}

// ':' is allowed so hierarchy names such as "a::b" can be given in the filter.
bool valid_logger_name(std::string_view name) {
    if (name.empty()) return false;
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '_' || c == ':' || c == '-' || c == '.';
        if (!ok) return false;
    }
    return true;
}

// The system error number of the first failed write to standard output; 0 while none failed.
std::atomic<int> output_errno{0};

// Standard output, one flushed line per event; a write that fails is remembered, not thrown.
class StdoutSink final : public spdlog::sinks::base_sink<std::mutex> {
  protected:
    // errno is cleared first so a short write without an error code leaves 0, which
    // note_output_failure records as EIO; flushing after each event puts every line out before the
    // next event.
    void sink_it_(const spdlog::details::log_msg& msg) override {
        spdlog::memory_buf_t line;
        formatter_->format(msg, line);
        errno = 0;
        const bool written = std::fwrite(line.data(), 1, line.size(), stdout) == line.size();
        if (!written) note_output_failure(errno);
        flush_();
    }
    void flush_() override {
        errno = 0;
        if (std::fflush(stdout) != 0) note_output_failure(errno);
    }
};

// `entry` names `logger` itself or a logger above it in the "::" hierarchy.
bool covers(std::string_view entry, std::string_view logger) {
    // "rpc" covers "rpc" and "rpc::http" but not "rpcx", because what follows the prefix must be
    // nothing or "::".
    return logger.starts_with(entry) &&
           (logger.size() == entry.size() || logger.substr(entry.size()).starts_with("::"));
}

}  // namespace

void LineFormatter::format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) {
    using namespace std::chrono;
    // floor, not truncation, keeps the remainder non-negative even before 1970; 01.250000 splits
    // into 1 whole second and 250000 microseconds.
    const auto seconds = floor<std::chrono::seconds>(msg.time);
    const auto micros = duration_cast<microseconds>(msg.time - seconds).count();
    const std::time_t time = system_clock::to_time_t(seconds);
    std::tm utc{};
    ::gmtime_r(&time, &utc);

    const LevelText level = level_text(msg.level);
    if (colour_) append(dest, kDim);
    // tm_year counts from 1900 and tm_mon from 0, hence the two corrections.
    fmt::format_to(std::back_inserter(dest), "{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:06}Z", utc.tm_year + 1900,
                   utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, micros);
    if (colour_) append(dest, kReset);
    append(dest, " ");
    if (colour_) append(dest, level.colour);
    append(dest, level.text);
    if (colour_) append(dest, kReset);
    // An empty message gets no trailing blank.
    if (msg.payload.size() > 0) {
        append(dest, " ");
        // Every message passes the guard: whatever a node or a file put into it stays on this line.
        append(dest, guard_text(std::string_view(msg.payload.data(), msg.payload.size())));
    }
    append(dest, "\n");
}

// The copy keeps the colour setting; the formatter holds no other state.
std::unique_ptr<spdlog::formatter> LineFormatter::clone() const {
    return std::make_unique<LineFormatter>(colour_);
}

// Comma-separated entries: a bare level sets the level for all loggers (a later one wins),
// name=level adds an entry; "info,rpc=debug" gives info with rpc at debug. Blank entries are
// skipped, but any bad entry, or no entry at all, rejects the whole text.
std::optional<LogFilter> LogFilter::parse(std::string_view text) {
    LogFilter filter;
    bool any = false;
    while (true) {
        const size_t comma = text.find(',');
        const std::string_view entry = trim(text.substr(0, comma));
        if (!entry.empty()) {
            any = true;
            const size_t equals = entry.find('=');
            if (equals == std::string_view::npos) {
                const auto level = parse_level(entry);
                if (!level) return std::nullopt;
                filter.all_ = *level;
            } else {
                const std::string_view name = trim(entry.substr(0, equals));
                const auto level = parse_level(trim(entry.substr(equals + 1)));
                if (!level || !valid_logger_name(name)) return std::nullopt;
                filter.entries_.emplace_back(std::string(name), *level);
            }
        }
        // The last segment, the one with no comma after it, is handled before the loop ends.
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    if (!any) return std::nullopt;
    return filter;
}

LogFilter LogFilter::default_filter(bool verbose) {
    LogFilter filter;
    filter.all_ = verbose ? spdlog::level::debug : spdlog::level::info;
    for (std::string_view name : kCappedLoggers)
        filter.entries_.emplace_back(std::string(name), spdlog::level::warn);
    return filter;
}

// An SPDLOG_LEVEL that does not parse is ignored silently, and the default applies as if it were
// unset.
LogFilter LogFilter::from_environment(bool verbose) {
    if (const char* value = ::getenv("SPDLOG_LEVEL")) {
        if (auto filter = parse(value)) return *filter;
    }
    return default_filter(verbose);
}

// The longest name that covers the logger wins; for entries a=warn and a::b=debug, logger a::b::c
// gets debug. With `>=`, a repeated name takes its later level.
spdlog::level::level_enum LogFilter::level_for(std::string_view logger) const {
    level_enum level = all_;
    size_t longest = 0;  // entry names are never empty
    for (const auto& [name, entry_level] : entries_) {
        if (covers(name, logger) && name.size() >= longest) {
            level = entry_level;
            longest = name.size();
        }
    }
    return level;
}

std::span<const std::string_view> library_loggers() { return kLibraryLoggers; }

Result<void> install_logger(bool verbose) {
    const LogFilter filter = LogFilter::from_environment(verbose);
    // Coloured on the confirmation spinner's terms: unless NO_COLOR is set and not empty.
    const bool colour = zelora_rpc_client::spinner::color_from_environment();
    try {
        auto sink = std::make_shared<StdoutSink>();
        sink->set_formatter(std::make_unique<LineFormatter>(colour));
        // Every logger is given the one shared sink, so all of them write through its single mutex
        // and formatter.
        auto make = [&](std::string_view name) {
            auto logger = std::make_shared<spdlog::logger>(std::string(name), sink);
            logger->set_level(filter.level_for(name));
            return logger;
        };
        spdlog::set_default_logger(make(kLoggerName));
        for (std::string_view name : kLibraryLoggers) {
            // register_logger throws when the name is already registered, so any earlier logger of
            // that name is dropped first.
            spdlog::drop(std::string(name));
            spdlog::register_logger(make(name));
        }
    } catch (const spdlog::spdlog_ex& e) {
        return fail("Failed to install the logger: {}", e.what());
    }
    return {};
}

// compare_exchange keeps only the first failure; a 0 becomes EIO, so a failure is never stored as
// "no failure".
void note_output_failure(int number) {
    int none = 0;
    output_errno.compare_exchange_strong(none, number == 0 ? EIO : number);
}

std::optional<Error> output_failure() {
    const int number = output_errno.load();
    if (number == 0) return std::nullopt;
    return Error(output_failure_message(number));
}

}  // namespace velkor
