/*
 * Checks duration_debug against a table covering each unit, whole values and trimmed fractions.
 */
#include "runtime/duration.hpp"

#include <gtest/gtest.h>

namespace velkor_runtime {
namespace {

using namespace std::chrono_literals;

TEST(DurationDebug, prints_the_largest_unit_with_a_trimmed_fraction) {
    struct Case {
        std::chrono::nanoseconds duration;
        const char* expected;
    };
    const Case cases[] = {
        {500ms, "500ms"},
        {3s, "3s"},
        {1500ms, "1.5s"},
        {12s + 500ms, "12.5s"},
        {3s + 12ns, "3.000000012s"},
        {119s, "119s"},
        {1234us, "1.234ms"},
        {1us, "1µs"},
        {1500ns, "1.5µs"},
        {999ns, "999ns"},
        {0ns, "0ns"},
    };
    // The expected text is streamed so a failure names its case.
    for (const Case& c : cases) EXPECT_EQ(duration_debug(c.duration), c.expected) << c.expected;
}

}  // namespace
}  // namespace velkor_runtime
