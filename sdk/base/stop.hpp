#pragma once
// Stops for conditions that only the program's own data can reach. Outside input (a node, a file, a
// user) never gets here: it gets an error value.

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace zelora_base {

//! Prints the fixed message to standard error and aborts the process.
[[noreturn]] inline void stop(std::string_view message) noexcept {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
    std::fflush(stderr);
    std::abort();
}

}  // namespace zelora_base

//! Always-on contract check: stops with the given fixed message when the condition is false.
#define VELKOR_ASSERT(condition, message)               \
    do {                                                \
        if (!(condition)) ::zelora_base::stop(message); \
    } while (false)
