#include "sdk/debug-text/debug_text.hpp"

#include <gtest/gtest.h>

namespace zelora_debug {
namespace {

TEST(DebugText, quotes_and_escapes_texts) {
    EXPECT_EQ(zelora_debug::quoted("plain"), "\"plain\"");
    EXPECT_EQ(zelora_debug::quoted("a\"b\\c"), "\"a\\\"b\\\\c\"");
    EXPECT_EQ(zelora_debug::quoted("l1\nl2\t\r"), "\"l1\\nl2\\t\\r\"");
    EXPECT_EQ(zelora_debug::quoted(std::string("\0\x01\x7f", 3)), "\"\\0\\u{1}\\u{7f}\"");
    EXPECT_EQ(zelora_debug::quoted("it's \xc3\xa9"), "\"it's \xc3\xa9\"");
    EXPECT_EQ(zelora_debug::quoted("bad\xff"), "\"bad\xef\xbf\xbd\"");
    EXPECT_EQ(quoted_char('\''), "'\\''");
    EXPECT_EQ(quoted_char('"'), "'\"'");
}

TEST(DebugText, builds_tuples_records_lists_and_options) {
    EXPECT_EQ(tuple("InstructionError", {"0", "Custom(1)"}), "InstructionError(0, Custom(1))");
    EXPECT_EQ(tuple("Unit", {}), "Unit");
    EXPECT_EQ(record("Error", {{"request", "None"}, {"kind", "Io"}}), "Error { request: None, kind: Io }");
    const std::vector<std::string> items = {"1", "2"};
    EXPECT_EQ(list(items), "[1, 2]");
    EXPECT_EQ(list({}), "[]");
    EXPECT_EQ(option(std::nullopt), "None");
    EXPECT_EQ(option("\"x\""), "Some(\"x\")");
}

TEST(DebugText, shows_optional_and_listed_values_through_a_printer) {
    EXPECT_EQ(option(std::optional<uint64_t>(12), decimal), "Some(12)");
    EXPECT_EQ(option(std::optional<uint64_t>(), decimal), "None");
    EXPECT_EQ(list(std::vector<uint8_t>{0, 255}, decimal), "[0, 255]");
    EXPECT_EQ(list(std::vector<std::string>{"a", "b\n"}, quoted), R"(["a", "b\n"])");
    EXPECT_EQ(list(std::vector<int>{}, decimal), "[]");
}

}  // namespace
}  // namespace zelora_debug
