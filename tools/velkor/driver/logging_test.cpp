/*
 * Tests the console logger from three sides: `LineFormatter` run directly on hand-built messages
 * at the fixed instant `kTime`, `LogFilter` parsed from text and read back through `levels_of`
 * over `kNames`, and `install_logger` end to end with standard output captured. The
 * `LoggingInstall` fixture sets SPDLOG_LEVEL and NO_COLOR through its `ScopedEnv` before each
 * install. On teardown it drops the library loggers from spdlog's registry and puts back the
 * default logger it saw at construction, so every test and case installs afresh. The last test
 * drives a real HTTP client and runtime against a fake node to see their debug lines pass or be
 * held back by the filter.
 */
#include "tools/velkor/driver/logging.hpp"

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include <array>
#include <chrono>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "http-client/client.hpp"
#include "runtime/runtime.hpp"
#include "tests/localnet/fake-node/testing.hpp"
#include "tools/velkor/testing/process_testing.hpp"

namespace velkor {
namespace {

using namespace std::chrono_literals;
using spdlog::level::level_enum;
using testing::ScopedEnv;
namespace level = spdlog::level;

// 2025-03-01T14:05:09.123456789Z: 1740837909 s after the epoch (Python's datetime gives the same).
const auto kTime = std::chrono::system_clock::time_point(1740837909s) + 123456789ns;

// Formats one event of logger "velkor" with an empty source location into a fresh buffer; the
// result includes the trailing line end, so expected strings end in "\n".
std::string format(bool colour, level_enum lvl, std::string_view message,
                   std::chrono::system_clock::time_point time = kTime) {
    LineFormatter formatter(colour);
    const spdlog::details::log_msg msg(time, spdlog::source_loc{}, "velkor", lvl, message);
    spdlog::memory_buf_t out;
    formatter.format(msg, out);
    return fmt::to_string(out);
}

// Checks `kTime` against a calendar date, so every stamp string below rests on the same instant
// and not only on the raw second count.
TEST(LoggingFormat, the_time_stamp_is_a_known_instant) {
    EXPECT_EQ(std::chrono::sys_days(std::chrono::year(2025) / 3 / 1) + 14h + 5min + 9s + 123456789ns, kTime);
}

// Level names are right-aligned five wide (" INFO", " WARN"). `critical` prints exactly as `err`
// does, "ERROR" in red, so the two cannot be told apart in the output.
TEST(LoggingFormat, writes_time_level_and_message) {
    struct Case {
        level_enum level;
        const char* plain;
        const char* coloured;
    };
    const Case cases[] = {
        {level::trace, "2025-03-01T14:05:09.123456Z TRACE hello world\n",
         "\x1b[2m2025-03-01T14:05:09.123456Z\x1b[0m \x1b[35mTRACE\x1b[0m hello world\n"},
        {level::debug, "2025-03-01T14:05:09.123456Z DEBUG hello world\n",
         "\x1b[2m2025-03-01T14:05:09.123456Z\x1b[0m \x1b[34mDEBUG\x1b[0m hello world\n"},
        {level::info, "2025-03-01T14:05:09.123456Z  INFO hello world\n",
         "\x1b[2m2025-03-01T14:05:09.123456Z\x1b[0m \x1b[32m INFO\x1b[0m hello world\n"},
        {level::warn, "2025-03-01T14:05:09.123456Z  WARN hello world\n",
         "\x1b[2m2025-03-01T14:05:09.123456Z\x1b[0m \x1b[33m WARN\x1b[0m hello world\n"},
        {level::err, "2025-03-01T14:05:09.123456Z ERROR hello world\n",
         "\x1b[2m2025-03-01T14:05:09.123456Z\x1b[0m \x1b[31mERROR\x1b[0m hello world\n"},
        {level::critical, "2025-03-01T14:05:09.123456Z ERROR hello world\n",
         "\x1b[2m2025-03-01T14:05:09.123456Z\x1b[0m \x1b[31mERROR\x1b[0m hello world\n"},
    };
    // The expected plain line names the failing case in the report.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plain);
        EXPECT_EQ(format(false, c.level, "hello world"), c.plain);
        EXPECT_EQ(format(true, c.level, "hello world"), c.coloured);
    }
}

// With no message there is no space after the level; the coloured form still closes with the reset
// sequence before the line end.
TEST(LoggingFormat, empty_message_leaves_time_and_level_only) {
    EXPECT_EQ(format(false, level::info, ""), "2025-03-01T14:05:09.123456Z  INFO\n");
    EXPECT_EQ(format(true, level::info, ""),
              "\x1b[2m2025-03-01T14:05:09.123456Z\x1b[0m \x1b[32m INFO\x1b[0m\n");
}

TEST(LoggingFormat, message_is_written_as_it_is_on_one_line) {
    EXPECT_EQ(format(false, level::warn, "  indented: {} 100% \\ \xc3\xa9"),
              "2025-03-01T14:05:09.123456Z  WARN   indented: {} 100% \\ \xc3\xa9\n");
    // A line end or another control character inside a message does not start a line of its own.
    EXPECT_EQ(format(false, level::warn, "  indented: {} 100%\r\nsecond line\x1b[2J"),
              "2025-03-01T14:05:09.123456Z  WARN   indented: {} 100%\\r\\nsecond line\\u{1b}[2J\n");
    // A long message keeps its head and its tail, with its whole length between them.
    EXPECT_EQ(format(false, level::info, std::string(10000, 'h') + std::string(10000, 't')),
              "2025-03-01T14:05:09.123456Z  INFO " + std::string(8181, 'h') + "... (20000 bytes) ..." +
                  std::string(8182, 't') + "\n");
}

// The instants are the epoch itself, one nanosecond short of a new year, a leap day and a second
// past the 32-bit signed second count. 999999999 ns printing as .999999 rather than rolling over
// into 2000 shows truncation.
TEST(LoggingFormat, time_stamps_are_utc_with_microseconds_cut_not_rounded) {
    using std::chrono::sys_days;
    using std::chrono::year;
    struct Case {
        std::chrono::system_clock::time_point time;
        const char* stamp;
    };
    const Case cases[] = {
        {std::chrono::system_clock::time_point{}, "1970-01-01T00:00:00.000000Z"},
        {sys_days(year(1999) / 12 / 31) + 23h + 59min + 59s + 999999999ns, "1999-12-31T23:59:59.999999Z"},
        {sys_days(year(2024) / 2 / 29) + 1us, "2024-02-29T00:00:00.000001Z"},
        {sys_days(year(2038) / 1 / 19) + 3h + 14min + 8s, "2038-01-19T03:14:08.000000Z"},
    };
    // Each stamp is followed by the padded level and the one-character message.
    for (const Case& c : cases) {
        EXPECT_EQ(format(false, level::info, "x", c.time), std::string(c.stamp) + "  INFO x\n");
    }
}

// Names whose levels the filter cases check, in this order.
constexpr std::array<std::string_view, 6> kNames = {
    "velkor",
    "zelora_rpc_client::http_sender",
    "zelora_rpc_client::nonblocking::rpc_client",
    "zelora_rpc_clientx",
    "velkor_http",
    "velkor_http::client",
};
using Levels = std::array<level_enum, kNames.size()>;

// Returns the levels in `kNames` order as a vector, so a case's `Levels` array is compared after
// conversion to a vector.
std::vector<level_enum> levels_of(const LogFilter& filter) {
    std::vector<level_enum> out;
    for (std::string_view name : kNames) out.push_back(filter.level_for(name));
    return out;
}

// Level names match in any case and take their aliases. For
// "zelora_rpc_client=error,zelora_rpc_client::http_sender=trace", http_sender is covered by both
// entries and takes trace from the longer one. The nonblocking client is covered only by the
// shorter entry and gets err. "zelora_rpc_clientx" is covered by neither, because an entry reaches
// only whole names and names below it after "::".
TEST(LoggingFilter, reads_levels_and_logger_entries) {
    using enum level::level_enum;
    struct Case {
        const char* text;
        Levels levels;
    };
    const Case cases[] = {
        {"debug", {debug, debug, debug, debug, debug, debug}},
        {"TRACE", {trace, trace, trace, trace, trace, trace}},
        {"Warning", {warn, warn, warn, warn, warn, warn}},
        {"warn", {warn, warn, warn, warn, warn, warn}},
        {"err", {err, err, err, err, err, err}},
        {"error", {err, err, err, err, err, err}},
        {"critical", {critical, critical, critical, critical, critical, critical}},
        {"off", {off, off, off, off, off, off}},
        // A logger entry covers the loggers below it; the rest stay at info.
        {"zelora_rpc_client=debug", {info, debug, debug, info, info, info}},
        {"warn,zelora_rpc_client=trace", {warn, trace, trace, warn, warn, warn}},
        {"zelora_rpc_client::nonblocking=trace", {info, info, trace, info, info, info}},
        // The most specific entry wins, in either order.
        {"zelora_rpc_client=error,zelora_rpc_client::http_sender=trace",
         {info, trace, err, info, info, info}},
        {"zelora_rpc_client::http_sender=trace,zelora_rpc_client=error",
         {info, trace, err, info, info, info}},
        // "velkor" does not cover "velkor_http".
        {"velkor=debug", {debug, info, info, info, info, info}},
        {"velkor_http=off,velkor_http::client=debug", {info, info, info, info, off, debug}},
        // Of equal entries the last wins.
        {"info,velkor=debug,velkor=error", {err, info, info, info, info, info}},
        {"debug,warn", {warn, warn, warn, warn, warn, warn}},
        // Blanks and empty entries.
        {" info , velkor = debug ,", {debug, info, info, info, info, info}},
        {"info,,velkor_http::client=trace", {info, info, info, info, info, trace}},
    };
    // ASSERT ends the case before `*filter` when a valid text is rejected.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto filter = LogFilter::parse(c.text);
        ASSERT_TRUE(filter.has_value());
        EXPECT_EQ(levels_of(*filter), std::vector<level_enum>(c.levels.begin(), c.levels.end()));
    }
}

// The texts cover no entry at all (empty, blanks, commas only), an unknown or numeric level, an
// empty side of "=", a second "=", a blank or "/" inside a name, and ";" used as a separator.
TEST(LoggingFilter, one_invalid_entry_invalidates_the_value) {
    for (const char* text :
         {"", " ", ",", " , ", "verbose", "info,loud", "velkor=", "=debug", "velkor=debug=trace",
          "velkor http=debug", "velkor=7", "1", "debug;velkor=info", "velkor/x=debug"}) {
        EXPECT_FALSE(LogFilter::parse(text).has_value()) << '"' << text << '"';
    }
}

// Equality is the defaulted member-wise one, so `default_filter` must hold the same level for
// every logger and the same entries, in the same order, as the parsed text.
TEST(LoggingFilter, default_caps_the_transport_runtime_and_solana_client) {
    const auto expected = LogFilter::parse("info,velkor_http=warn,velkor_runtime=warn,velkor_solana=warn");
    ASSERT_TRUE(expected.has_value());
    EXPECT_EQ(LogFilter::default_filter(false), *expected);
    const auto verbose = LogFilter::parse("debug,velkor_http=warn,velkor_runtime=warn,velkor_solana=warn");
    ASSERT_TRUE(verbose.has_value());
    EXPECT_EQ(LogFilter::default_filter(true), *verbose);

    // "velkor_runtime::reactor" falls under the "velkor_runtime" cap even at verbose; other names
    // take the verbose level.
    const LogFilter filter = LogFilter::default_filter(true);
    EXPECT_EQ(filter.level_for("velkor"), level::debug);
    EXPECT_EQ(filter.level_for("zelora_rpc_client::http_sender"), level::debug);
    EXPECT_EQ(filter.level_for("velkor_http"), level::warn);
    EXPECT_EQ(filter.level_for("velkor_runtime::reactor"), level::warn);
    EXPECT_EQ(filter.level_for("velkor_solana::rpc_client"), level::warn);
}

// An unset, empty or invalid variable yields the default, whose level follows `verbose`. A valid
// one replaces it whole: with "zelora_rpc_client=debug" and `verbose` set, every other logger
// stays at info, not debug.
TEST(LoggingFilter, environment_replaces_the_default_only_when_valid) {
    struct Case {
        std::optional<std::string> variable;
        bool verbose;
        std::optional<std::string> expected;  // the filter text; absent: the default
    };
    const Case cases[] = {
        {std::nullopt, false, std::nullopt},
        {std::nullopt, true, std::nullopt},
        {"trace", false, "trace"},
        {"warn,velkor=debug", true, "warn,velkor=debug"},
        {"zelora_rpc_client=debug", true, "zelora_rpc_client=debug"},  // no level from --verbose
        {"loud", false, std::nullopt},
        {"info,loud", true, std::nullopt},
        {"", true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variable.value_or("(unset)"));
        ScopedEnv env;
        if (c.variable) {
            env.set("SPDLOG_LEVEL", *c.variable);
        } else {
            env.unset("SPDLOG_LEVEL");
        }
        // The expected texts are all valid, so dereferencing the parse result is sound.
        const LogFilter expected =
            c.expected ? *LogFilter::parse(*c.expected) : LogFilter::default_filter(c.verbose);
        EXPECT_EQ(LogFilter::from_environment(c.verbose), expected);
    }
}

// Runs `install_logger` with the given SPDLOG_LEVEL and NO_COLOR, logs through the default logger
// and the libraries' loggers, and gives back what reached standard output. The loggers in place
// before come back afterwards.
class LoggingInstall : public ::testing::Test {
  protected:
    // The default logger is captured before any install so the destructor can put it back.
    LoggingInstall() : previous_(spdlog::default_logger()) {}
    // Dropping the library loggers leaves the registry without them, so the next `install_logger`
    // registers them anew.
    ~LoggingInstall() override {
        for (std::string_view name : library_loggers()) spdlog::drop(std::string(name));
        spdlog::set_default_logger(previous_);
    }

    void install(std::optional<std::string> filter, std::optional<std::string> no_color, bool verbose) {
        filter ? env_.set("SPDLOG_LEVEL", *filter) : env_.unset("SPDLOG_LEVEL");
        no_color ? env_.set("NO_COLOR", *no_color) : env_.unset("NO_COLOR");
        ASSERT_TRUE(install_logger(verbose).has_value());
    }

    // Every formatted line ends in '\n', so each piece taken is one whole line without its line
    // end.
    static std::vector<std::string> lines(const std::string& out) {
        std::vector<std::string> result;
        for (size_t start = 0; start < out.size();) {
            const size_t end = out.find('\n', start);
            result.push_back(out.substr(start, end - start));
            start = end + 1;
        }
        return result;
    }

    ScopedEnv env_;
    std::shared_ptr<spdlog::logger> previous_;
};

// NO_COLOR unset or empty keeps colour; any non-empty value, "0" included, turns it off. One
// pattern matches lines from both the default logger and a library logger, which share one
// formatter.
TEST_F(LoggingInstall, writes_standard_output_in_the_line_format) {
    const std::regex plain(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z  INFO hello)");
    const std::regex coloured(
        "\x1b\\[2m\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{6}Z\x1b\\[0m \x1b\\[32m INFO\x1b\\[0m "
        "hello");
    struct Case {
        std::optional<std::string> no_color;
        bool colour;
    };
    for (const Case& c : {Case{std::nullopt, true}, Case{"", true}, Case{"1", false}, Case{"0", false}}) {
        SCOPED_TRACE(c.no_color.value_or("(unset)"));
        install(std::nullopt, c.no_color, false);
        ::testing::internal::CaptureStdout();
        spdlog::info("hello");
        // Index 0 is "zelora_rpc_client::http_sender", which the default non-verbose filter leaves
        // at info.
        spdlog::get(std::string(library_loggers()[0]))->info("hello");
        const auto out = lines(::testing::internal::GetCapturedStdout());
        ASSERT_EQ(out.size(), 2u);
        for (const std::string& line : out)
            EXPECT_TRUE(std::regex_match(line, c.colour ? coloured : plain)) << line;
        // Beyond the pattern, no escape byte may appear anywhere in a plain line.
        if (!c.colour) {
            EXPECT_EQ(out[0].find('\x1b'), std::string::npos);
        }
    }
}

// "not a filter" is invalid, so the verbose default applies with its caps. Any valid filter drops
// the caps: "error,zelora_rpc_client=trace" puts the capped loggers at err and "velkor=debug"
// leaves them at info.
TEST_F(LoggingInstall, every_logger_gets_the_level_of_its_name) {
    struct Case {
        std::optional<std::string> filter;
        bool verbose;
        level_enum simulator;
        level_enum libraries;  // the Zelora client's two loggers
        level_enum
            capped;  // the Solana client's, the transport's and the runtime's: the default caps them at warn
    };
    const Case cases[] = {
        {std::nullopt, false, level::info, level::info, level::warn},
        {std::nullopt, true, level::debug, level::debug, level::warn},
        {"warn", true, level::warn, level::warn, level::warn},
        {"not a filter", true, level::debug, level::debug, level::warn},
        {"error,zelora_rpc_client=trace", false, level::err, level::trace, level::err},
        {"velkor=debug", false, level::debug, level::info, level::info},
        {"info,velkor_solana=debug,velkor_http=debug,velkor_runtime=debug", false, level::info, level::info,
         level::debug},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter.value_or("(unset)"));
        // NO_COLOR "1" keeps the output plain.
        install(c.filter, "1", c.verbose);
        EXPECT_EQ(spdlog::default_logger()->name(), kLoggerName);
        EXPECT_EQ(spdlog::default_logger()->level(), c.simulator);
        for (std::string_view name : library_loggers()) {
            const auto logger = spdlog::get(std::string(name));
            ASSERT_NE(logger, nullptr) << name;
            // These three are the names the default filter caps at warn.
            const bool capped = name == "velkor_solana" || name == "velkor_http" || name == "velkor_runtime";
            EXPECT_EQ(logger->level(), capped ? c.capped : c.libraries) << name;
        }
    }
}

// Only the two events at or above their logger's level get out: warn through the default logger,
// and debug through http_sender by its own entry. The nonblocking client's info falls under the
// level-only warn. Lines come out in call order.
TEST_F(LoggingInstall, filtered_events_do_not_reach_the_output) {
    install("warn,zelora_rpc_client::http_sender=debug", "1", false);
    ::testing::internal::CaptureStdout();
    spdlog::info("dropped");
    spdlog::warn("kept");
    spdlog::get("zelora_rpc_client::http_sender")->debug("library debug");
    spdlog::get("zelora_rpc_client::nonblocking::rpc_client")->info("dropped too");
    const auto out = lines(::testing::internal::GetCapturedStdout());
    ASSERT_EQ(out.size(), 2u);
    EXPECT_TRUE(out[0].ends_with("  WARN kept")) << out[0];
    EXPECT_TRUE(out[1].ends_with(" DEBUG library debug")) << out[1];
}

// The order is fixed; the format test relies on index 0 being http_sender.
TEST_F(LoggingInstall, the_libraries_log_under_their_module_names) {
    EXPECT_EQ(std::vector<std::string_view>(library_loggers().begin(), library_loggers().end()),
              (std::vector<std::string_view>{"zelora_rpc_client::http_sender",
                                             "zelora_rpc_client::nonblocking::rpc_client", "velkor_solana",
                                             "velkor_http", "velkor_runtime"}));
}

// The default caps the transport and runtime at warn even with `verbose`, so no debug line
// appears. Each logger entry lifts only its own module, and "debug" lifts both.
TEST_F(LoggingInstall, the_transport_and_the_runtime_log_at_debug_under_their_names) {
    velkor_fake_node::clear_proxy_variables();
    velkor_fake_node::FakeNode node;
    node.reply_all(velkor_fake_node::Reply::result("1"));
    const std::string answered =
        " DEBUG POST " + node.url() + " answered 200 over HTTP/1.1 on a new connection";
    const std::string stopping = " DEBUG Runtime stopping: joining 1 worker thread";
    struct Case {
        std::optional<std::string> filter;
        bool verbose;
        bool transport;
        bool runtime;
    };
    const Case cases[] = {
        {std::nullopt, true, false, false},  // capped at warn, also at --verbose
        {"velkor_http=debug", false, true, false},
        {"velkor_runtime=debug", false, false, true},
        {"debug", false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter.value_or("(unset)"));
        install(c.filter, "1", c.verbose);
        ::testing::internal::CaptureStdout();
        bool answered_ok = false;
        {
            // The client and its current-thread runtime live only inside this block, so they are
            // gone before the one-worker runtime is built.
            auto current = velkor_runtime::CurrentThreadRuntime::build().value();
            auto client = velkor_http::Client::build(current->executor());
            answered_ok = client && current->block_on(client->post(node.url(), "{}")).has_value();
        }
        // Resetting destroys the one-worker runtime at once; its stop is the line `stopping`
        // expects.
        velkor_runtime::Runtime::build(1).value().reset();
        const auto out = lines(::testing::internal::GetCapturedStdout());
        // The assertion comes after `GetCapturedStdout`, so capture has already ended when a
        // failed request stops the test.
        ASSERT_TRUE(answered_ok);
        std::vector<std::string> expected;
        if (c.transport) expected.push_back(answered);
        if (c.runtime) expected.push_back(stopping);
        // The transport line is expected before the runtime line because the request finishes
        // before the one-worker runtime is built and stopped.
        ASSERT_EQ(out.size(), expected.size());
        for (std::size_t i = 0; i < out.size(); ++i) EXPECT_TRUE(out[i].ends_with(expected[i])) << out[i];
    }
}

}  // namespace
}  // namespace velkor
