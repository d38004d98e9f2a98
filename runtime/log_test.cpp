/*
 * Checks logger_for across registration states and level pairs using null sinks, so nothing is
 * printed; each case registers, queries and drops the same logger name.
 */
#include "runtime/log.hpp"

#include <gtest/gtest.h>
#include <spdlog/sinks/null_sink.h>

#include <optional>
#include <string>

namespace velkor_runtime {
namespace {

constexpr std::string_view kTarget = "velkor_runtime_log_test";

TEST(LoggerFor, is_the_named_logger_when_it_passes_the_level) {
    struct Case {
        const char* name;
        std::optional<spdlog::level::level_enum> registered;  // none: no logger of that name
        spdlog::level::level_enum asked;
        bool found;
    };
    // spdlog passes a message at or above the logger's level and off passes nothing, so a trace
    // logger passes debug while a debug logger refuses trace.
    const Case cases[] = {
        {"not registered", std::nullopt, spdlog::level::debug, false},
        {"registered at info, debug asked", spdlog::level::info, spdlog::level::debug, false},
        {"registered at debug, debug asked", spdlog::level::debug, spdlog::level::debug, true},
        {"registered at trace, debug asked", spdlog::level::trace, spdlog::level::debug, true},
        {"registered at debug, trace asked", spdlog::level::debug, spdlog::level::trace, false},
        {"registered off, error asked", spdlog::level::off, spdlog::level::err, false},
    };
    // A default logger that passes everything: an unregistered name still gets none.
    const auto previous = spdlog::default_logger();
    auto everything =
        std::make_shared<spdlog::logger>("everything", std::make_shared<spdlog::sinks::null_sink_mt>());
    everything->set_level(spdlog::level::trace);
    // A default logger that passes everything shows logger_for does not fall back to it for an
    // unknown name.
    spdlog::set_default_logger(everything);
    for (const Case& c : cases) {
        std::shared_ptr<spdlog::logger> named;
        if (c.registered) {
            named = std::make_shared<spdlog::logger>(std::string(kTarget),
                                                     std::make_shared<spdlog::sinks::null_sink_mt>());
            named->set_level(*c.registered);
            spdlog::register_logger(named);
        }
        const auto found = logger_for(kTarget, c.asked);
        EXPECT_EQ(found != nullptr, c.found) << c.name;
        if (found) {
            // The exact logger registered is returned, not the default.
            EXPECT_EQ(found, named) << c.name;
        }
        // Dropped each round so the next case starts unregistered; spdlog's register_logger throws
        // on a name already taken.
        spdlog::drop(std::string(kTarget));
    }
    // Restores the previous default for the tests that follow.
    spdlog::set_default_logger(previous);
}

}  // namespace
}  // namespace velkor_runtime
