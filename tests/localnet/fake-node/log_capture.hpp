#pragma once
// Test-only: the lines a library logs under its own logger name, captured while the capture lives.

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace velkor_fake_node {

//! Registers a logger named `name` at debug that keeps "<level> <message>" lines; drops it again.
class NamedLogCapture {
  public:
    explicit NamedLogCapture(std::string_view name) : name_(name) {
        auto logger =
            std::make_shared<spdlog::logger>(name_, std::make_shared<spdlog::sinks::ostream_sink_mt>(out_));
        logger->set_pattern("%l %v");
        logger->set_level(spdlog::level::debug);
        spdlog::register_logger(logger);
    }
    ~NamedLogCapture() { spdlog::drop(name_); }
    NamedLogCapture(const NamedLogCapture&) = delete;
    NamedLogCapture& operator=(const NamedLogCapture&) = delete;

    //! The lines logged so far, in order.
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        std::istringstream in(out_.str());
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }

  private:
    std::string name_;
    std::ostringstream out_;
};

}  // namespace velkor_fake_node
