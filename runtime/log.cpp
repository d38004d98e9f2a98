/*
 * Looks up a registered spdlog logger by name and returns it only when it would emit the level.
 */
#include "runtime/log.hpp"

#include <string>

namespace velkor_runtime {

std::shared_ptr<spdlog::logger> logger_for(std::string_view target, spdlog::level::level_enum level) {
    auto log = spdlog::get(std::string(target));
    if (!log || !log->should_log(level)) return nullptr;
    return log;
}

}  // namespace velkor_runtime
