#pragma once
// Test-only: the lines logged while a capture lives, those of the default logger or those a library
// logs under its own logger name.

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace velkor_fake_node {

//! Keeps "<level> <message>" lines at every level; puts the logger it replaced back when it ends.
class LogCapture {
  public:
    //! Captures the default logger's lines.
    LogCapture() : previous_(spdlog::default_logger()) { spdlog::set_default_logger(make_logger("capture")); }
    //! Captures the lines of the logger registered under `name` (dropped again at the end).
    explicit LogCapture(std::string_view name) : name_(name) { spdlog::register_logger(make_logger(name_)); }
    ~LogCapture() {
        if (name_.empty()) {
            spdlog::set_default_logger(previous_);
        } else {
            spdlog::drop(name_);
        }
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    //! The lines logged so far, in order.
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        std::istringstream in(out_.str());
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }

  private:
    std::shared_ptr<spdlog::logger> make_logger(const std::string& name) {
        auto logger =
            std::make_shared<spdlog::logger>(name, std::make_shared<spdlog::sinks::ostream_sink_mt>(out_));
        logger->set_pattern("%l %v");
        logger->set_level(spdlog::level::trace);
        return logger;
    }

    std::string name_;
    std::ostringstream out_;
    std::shared_ptr<spdlog::logger> previous_;
};

}  // namespace velkor_fake_node
