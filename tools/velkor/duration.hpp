#pragma once
// The text of a duration where a log line shows one in debug form.

#include <string>

#include "tools/velkor/time.hpp"

namespace velkor {

//! Seconds when at least one, else milliseconds, else microseconds, each with the fraction's
//! digits down to nanoseconds and its trailing zeros removed ("12s", "12.5s", "3.000000012s",
//! "1.5ms", "7µs"); below one microsecond whole nanoseconds ("999ns"). Negative spans show as 0ns.
std::string duration_text(Duration duration);

}  // namespace velkor
