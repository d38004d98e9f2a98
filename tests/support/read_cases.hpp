#pragma once
// Table-driven reading tests: JSON text in, a summary of the record (or "error: <message>") out.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "sdk/json/json.hpp"

namespace velkor_test {

struct ReadCase {
    std::string json;
    std::string expected;  //!< the summary of the record read, or "error: <message>"
};

template <class T, class Summary>
void expect_reads(const std::vector<ReadCase>& cases, Summary summary) {
    for (const auto& c : cases) {
        auto value = zelora_json::parse(c.json);
        ASSERT_TRUE(value) << c.json;
        auto record = zelora_json::read<T>(*value);
        const std::string got = record ? std::string(summary(*record)) : "error: " + record.error().message;
        EXPECT_EQ(got, c.expected) << c.json;
    }
}

//! Cases with `json`, `debug` and `error` members: the JSON reads to a value whose debug text is
//! `debug`, or, when `debug` is empty, fails with the message `error`.
template <class T, class Cases>
void expect_debug_or_error(const Cases& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        const auto value = zelora_json::parse(c.json);
        ASSERT_TRUE(value.has_value());
        const auto read = zelora_json::read<T>(*value);
        if (std::string_view(c.debug).empty()) {
            ASSERT_FALSE(read.has_value()) << read->debug();
            EXPECT_EQ(read.error().message, c.error);
        } else {
            ASSERT_TRUE(read.has_value()) << read.error().message;
            EXPECT_EQ(read->debug(), c.debug);
        }
    }
}

}  // namespace velkor_test
