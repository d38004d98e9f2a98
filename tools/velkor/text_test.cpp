#include "tools/velkor/text.hpp"

#include <gtest/gtest.h>

namespace velkor {
namespace {

TEST(Text, first_chars_takes_whole_characters) {
    EXPECT_EQ(first_chars("", 16), "");
    EXPECT_EQ(first_chars("abc", 16), "abc");
    EXPECT_EQ(first_chars("0123456789abcdefXYZ", 16), "0123456789abcdef");
    EXPECT_EQ(first_chars("0123456789abcdef", 16), "0123456789abcdef");
    EXPECT_EQ(first_chars("h\xc3\xa9llo", 2), "h\xc3\xa9");
    EXPECT_EQ(first_chars("\xe2\x86\x92\xe2\x86\x92\xe2\x86\x92", 2), "\xe2\x86\x92\xe2\x86\x92");
}

TEST(Text, trim_drops_spaces_and_tabs_at_both_ends_only) {
    struct Case {
        std::string_view input;
        std::string_view expected;
    };
    const Case cases[] = {
        {"", ""}, {" \t ", ""}, {"a", "a"}, {"  a b\t", "a b"}, {"\ta\t\tb ", "a\t\tb"}, {"\na\n", "\na\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(trim(c.input), c.expected) << c.input;
}

}  // namespace
}  // namespace velkor
