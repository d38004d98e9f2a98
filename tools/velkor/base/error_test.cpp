/*
 * Checks error_report and debug on one message with zero to eleven causes. With no cause the
 * report is the message alone. One cause is indented four blanks. Several causes are numbered,
 * with the number right-aligned in five columns, and further lines of a cause line up under its
 * first.
 */
#include "tools/velkor/base/error.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velkor {
namespace {

TEST(ErrorReport, message_then_numbered_or_indented_causes) {
    struct Case {
        const char* name;
        std::vector<std::string> causes;
        const char* report;
    };
    // With eleven causes, "   10: " keeps the same seven-column prefix as "    0: ", so the
    // continuation "more" is indented seven blanks.
    const Case cases[] = {
        {"no cause", {}, "Error: Failed to sync\n"},
        {"one cause",
         {"connection refused"},
         "Error: Failed to sync\n\nCaused by:\n    connection refused\n"},
        {"three causes",
         {"request failed", "connection refused", "os error 111"},
         "Error: Failed to sync\n\nCaused by:\n    0: request failed\n    1: connection refused\n"
         "    2: os error 111\n"},
        {"one multi-line cause",
         {"RPC response error -32002:\nline two\nline three"},
         "Error: Failed to sync\n\nCaused by:\n    RPC response error -32002:\n    line two\n"
         "    line three\n"},
        {"a multi-line cause among several",
         {"outer", "first\nsecond", "inner"},
         "Error: Failed to sync\n\nCaused by:\n    0: outer\n    1: first\n       second\n    2: inner\n"},
        {"eleven causes: the number right-aligned in five",
         {"c0", "c1", "c2", "c3", "c4", "c5", "c6", "c7", "c8", "c9", "c10\nmore"},
         "Error: Failed to sync\n\nCaused by:\n    0: c0\n    1: c1\n    2: c2\n    3: c3\n    4: c4\n"
         "    5: c5\n    6: c6\n    7: c7\n    8: c8\n    9: c9\n   10: c10\n       more\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Error error("Failed to sync", c.causes);
        EXPECT_EQ(error_report(error), c.report);
        // "{}" is the message alone; "{:?}" is the report without "Error: " and the last line end.
        EXPECT_EQ(error.message(), "Failed to sync");
        const std::string report = c.report;
        // Drops the 7 bytes of "Error: " and the final line end: "Error: Failed to sync\n" is 22
        // bytes, so substr(7, 14) leaves "Failed to sync".
        EXPECT_EQ(error.debug(), report.substr(7, report.size() - 8));
    }
}

}  // namespace
}  // namespace velkor
