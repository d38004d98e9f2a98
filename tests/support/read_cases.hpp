#pragma once
// Table-driven reading tests: JSON text in, a summary of the record (or "error: <message>") out.

#include <gtest/gtest.h>

#include <string>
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

}  // namespace velkor_test
