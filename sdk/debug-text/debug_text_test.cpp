/*
 * Pins the exact debug notation: escaping in quoted texts and characters, how an outside value is
 * cut at the excerpt limit and noted with its length, and the output of the tuple, record, list
 * and option builders, including the overloads that take a printer.
 */
#include "sdk/debug-text/debug_text.hpp"

#include <gtest/gtest.h>

namespace zelora_debug {
namespace {

TEST(DebugText, quotes_and_escapes_texts) {
    EXPECT_EQ(zelora_debug::quoted("plain"), "\"plain\"");
    EXPECT_EQ(zelora_debug::quoted("a\"b\\c"), "\"a\\\"b\\\\c\"");
    EXPECT_EQ(zelora_debug::quoted("l1\nl2\t\r"), "\"l1\\nl2\\t\\r\"");
    // NUL has its own escape, while 0x01 and 0x7f fall to the hex form.
    EXPECT_EQ(zelora_debug::quoted(std::string("\0\x01\x7f", 3)), "\"\\0\\u{1}\\u{7f}\"");
    EXPECT_EQ(zelora_debug::quoted("it's \xc3\xa9"), "\"it's \xc3\xa9\"");
    // A lone invalid byte becomes one replacement character; the valid multi-byte text on the line
    // above passes through unescaped.
    EXPECT_EQ(zelora_debug::quoted("bad\xff"), "\"bad\xef\xbf\xbd\"");
    // Surrogates and code points above U+10FFFF are not UTF-8: one U+FFFD per ill-formed part.
    EXPECT_EQ(zelora_debug::quoted("\xed\xa0\x80"), "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\"");
    EXPECT_EQ(zelora_debug::quoted("\xf4\x90\x80\x80"),
              "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\"");
    // The expected text shows two replacements for the first part, one for the second and the
    // third part kept, so replacements are counted per ill-formed part, not per character.
    EXPECT_EQ(zelora_debug::quoted("\xc0\x80|\xe2\x82|\xf4\x8f\xbf\xbf"),
              "\"\xef\xbf\xbd\xef\xbf\xbd|\xef\xbf\xbd|\xf4\x8f\xbf\xbf\"");
    // Inside single quotes, the single quote gets a backslash and the double quote is left bare.
    EXPECT_EQ(quoted_char('\''), "'\\''");
    EXPECT_EQ(quoted_char('"'), "'\"'");
}

TEST(DebugText, quotes_outside_values_in_part_with_their_whole_length) {
    struct Case {
        const char* name;
        std::string text;
        std::string excerpt;
        std::string quoted;
    };
    const std::string a256(256, 'a');
    const std::string a255(255, 'a');
    const std::string four_replacements = "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd";
    std::string newline_escapes;
    for (int i = 0; i < 256; ++i) newline_escapes += "\\n";
    // The 256-byte rows show that the limit is inclusive. A two-byte character that would straddle
    // the cut is dropped whole, so only 255 bytes show; one that ends exactly at byte 256 is kept.
    const Case cases[] = {
        {"short", "abc", "abc", "\"abc\""},
        {"256 bytes: whole", a256, a256, "\"" + a256 + "\""},
        {"257 bytes", a256 + "b", a256 + " (first 256 of 257 bytes)",
         "\"" + a256 + "\" (first 256 of 257 bytes)"},
        {"a two-byte character across the cut", a255 + "\xc3\xa9", a255 + " (first 255 of 257 bytes)",
         "\"" + a255 + "\" (first 255 of 257 bytes)"},
        {"a two-byte character that ends at the cut", std::string(254, 'a') + "\xc3\xa9z",
         std::string(254, 'a') + "\xc3\xa9 (first 256 of 257 bytes)",
         "\"" + std::string(254, 'a') + "\xc3\xa9\" (first 256 of 257 bytes)"},
        {"bytes that are not UTF-8", "a\xff\xed\xa0\x80", "a" + four_replacements,
         "\"a" + four_replacements + "\""},
        {"escapes grow the quoted text only", std::string(300, '\n'),
         std::string(256, '\n') + " (first 256 of 300 bytes)",
         "\"" + newline_escapes + "\" (first 256 of 300 bytes)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(excerpt(c.text), c.excerpt) << c.name;
        EXPECT_EQ(quoted_excerpt(c.text), c.quoted) << c.name;
    }
    // Only the note is built here, so the large input is counted but never quoted.
    EXPECT_EQ(excerpt_note(std::string(62914560, 'x')), " (first 256 of 62914560 bytes)");
    EXPECT_EQ(excerpt_note(a256), "");
}

TEST(DebugText, builds_tuples_records_lists_and_options) {
    EXPECT_EQ(tuple("InstructionError", {"0", "Custom(1)"}), "InstructionError(0, Custom(1))");
    EXPECT_EQ(tuple("Unit", {}), "Unit");
    EXPECT_EQ(record("Error", {{"request", "None"}, {"kind", "Io"}}), "Error { request: None, kind: Io }");
    const std::vector<std::string> items = {"1", "2"};
    EXPECT_EQ(list(items), "[1, 2]");
    EXPECT_EQ(list({}), "[]");
    EXPECT_EQ(option(std::nullopt), "None");
    // option takes the text as already formatted, so the quotes here are part of its input.
    EXPECT_EQ(option("\"x\""), "Some(\"x\")");
}

// Each printer turns one element into its text before the plain builders join them; an empty
// vector still gives [].
TEST(DebugText, shows_optional_and_listed_values_through_a_printer) {
    EXPECT_EQ(option(std::optional<uint64_t>(12), decimal), "Some(12)");
    EXPECT_EQ(option(std::optional<uint64_t>(), decimal), "None");
    EXPECT_EQ(list(std::vector<uint8_t>{0, 255}, decimal), "[0, 255]");
    EXPECT_EQ(list(std::vector<std::string>{"a", "b\n"}, quoted), R"(["a", "b\n"])");
    EXPECT_EQ(list(std::vector<int>{}, decimal), "[]");
}

}  // namespace
}  // namespace zelora_debug
