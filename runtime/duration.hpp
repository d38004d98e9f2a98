#pragma once
// The debug text of a duration, as log lines print pauses and waits.

#include <chrono>
#include <string>

namespace velkor_runtime {

//! Whole seconds present: "12s", "12.5s", "3.000000012s"; below one second the same form in "ms",
//! below one millisecond in "µs", below one microsecond whole "ns". Negative durations print as 0ns.
std::string duration_debug(std::chrono::nanoseconds duration);

}  // namespace velkor_runtime
