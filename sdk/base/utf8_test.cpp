/*
 * Tests the UTF-8 helpers against a hand-written table of well-formed and ill-formed byte strings,
 * against a JSON file of cases answered by a WHATWG decoder, and with tables for front and append.
 * Results are compared as hex so that a failure prints readable bytes.
 */
#include "sdk/base/utf8.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "tests/support/hex.hpp"

namespace zelora_base::utf8 {
namespace {

using velkor_test::from_hex;
using velkor_test::to_hex;

// Turns a hex literal into raw bytes, so the tables can hold bytes such as NUL that a C string
// would end on.
std::string bytes_of(std::string_view hex) {
    const auto bytes = from_hex(hex);
    return {bytes.begin(), bytes.end()};
}

// Reinterprets the text's chars as bytes so that to_hex gets them as a span.
std::string hex_of(std::string_view text) {
    return to_hex(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

TEST(Utf8, keeps_well_formed_text_and_replaces_each_ill_formed_part) {
    struct Case {
        const char* name;
        const char* bytes;
        const char* valid;  // hex of to_valid; "=" when unchanged
    };
    const Case cases[] = {
        {"empty", "", "="},
        {"ASCII with NUL and DEL", "00417f", "="},
        {"smallest and largest of each length", "c280dfbfe0a080efbfbff0908080f48fbfbf", "="},
        {"around the surrogates", "ed9fbfee8080", "="},
        {"surrogate U+D800", "eda080", "efbfbdefbfbdefbfbd"},
        {"surrogate U+DFFF", "edbfbf", "efbfbdefbfbdefbfbd"},
        {"above U+10FFFF", "f4908080", "efbfbdefbfbdefbfbdefbfbd"},
        {"lead bytes that never start a sequence", "c0c1f5ff", "efbfbdefbfbdefbfbdefbfbd"},
        {"overlong NUL", "c080", "efbfbdefbfbd"},
        {"overlong three bytes", "e08080", "efbfbdefbfbdefbfbd"},
        {"overlong four bytes", "f08080bf", "efbfbdefbfbdefbfbdefbfbd"},
        {"lone continuation", "80bf", "efbfbdefbfbd"},
        {"cut three-byte sequence: one replacement", "e282", "efbfbd"},
        {"cut four-byte sequence, then ASCII", "f09f9841", "efbfbd41"},
        {"sequence broken by a new lead", "e2c3a9", "efbfbdc3a9"},
        {"two- and four-byte characters", "c3a9f09f9880", "="},
        {"ill-formed byte between ASCII", "61ff62", "61efbfbd62"},
        {"ill-formed byte before NUL padding", "78ff0000", "78efbfbd0000"},
        {"cut three-byte sequence, then ASCII", "e28278", "efbfbd78"},
        {"overlong slash", "c0af", "efbfbdefbfbd"},
    };
    for (const auto& c : cases) {
        const std::string in = bytes_of(c.bytes);
        // "=" keeps rows short for inputs that must pass through unchanged.
        const std::string expected = std::string_view(c.valid) == "=" ? in : bytes_of(c.valid);
        EXPECT_EQ(hex_of(to_valid(in)), hex_of(expected)) << c.name;
        // Ties the two functions together: a text is valid exactly when repair leaves it as it
        // was.
        EXPECT_EQ(is_valid(in), expected == in) << c.name;
    }
    // Checks the decoded value and length directly, which the byte output of to_valid alone would
    // not show.
    const Decoded four = decode_front(bytes_of("f09f9880"));
    EXPECT_EQ(four.code_point, U'\U0001F600');
    EXPECT_EQ(four.length, 4u);
    EXPECT_TRUE(four.valid);
}

// Byte strings drawn by tests/generators/utf8_lossy.mjs with the answers of Node's TextDecoder
// (the WHATWG decoder, which replaces each maximal ill-formed part).
TEST(Utf8, agrees_with_the_whatwg_decoder) {
    // VELKOR_TEST_DATA_DIR must be a string-literal macro; the file name is joined to it at
    // compile time.
    std::ifstream in(VELKOR_TEST_DATA_DIR "/utf8_lossy.json");
    ASSERT_TRUE(in.good());
    const auto data = nlohmann::json::parse(in);
    // A truncated or empty data file fails here instead of passing with few cases.
    ASSERT_GE(data["cases"].size(), 100u);
    for (const auto& c : data["cases"]) {
        const std::string bytes = bytes_of(c["bytes"].get<std::string>());
        const std::string valid = to_valid(bytes);
        EXPECT_EQ(hex_of(valid), c["utf8"].get<std::string>()) << c["bytes"];
        // Whatever the input, the repaired text must itself be valid.
        EXPECT_TRUE(is_valid(valid));
        EXPECT_EQ(is_valid(bytes), valid == bytes) << c["bytes"];
    }
}

TEST(Utf8, front_ends_between_characters) {
    struct Case {
        std::string text;
        size_t limit;
        std::string front;
    };
    const Case cases[] = {
        {"abc", 3, "abc"},
        {"abc", 2, "ab"},
        {"a\xc3\xa9", 2, "a"},
        {"a\xc3\xa9", 3, "a\xc3\xa9"},
        {"\xf0\x9f\x98\x80\xf0\x9f\x98\x80", 7, "\xf0\x9f\x98\x80"},
        {"\xff\xff\xff", 2, "\xff\xff"},  // every ill-formed byte is a part of its own
        {"\xe2\x82\xe2\x82", 3, "\xe2\x82"},
        {"", 0, ""},
        {"a", 0, ""},
    };
    // A limit inside a multi-byte character or a cut sequence drops all of it, and a limit at or
    // above the length returns the whole text.
    for (const auto& c : cases) {
        EXPECT_EQ(front(c.text, c.limit), c.front) << hex_of(c.text) << " " << c.limit;
    }
}

TEST(Utf8, append_writes_scalars_and_replaces_the_rest) {
    struct Case {
        char32_t code_point;
        const char* hex;
    };
    const Case cases[] = {{0x41, "41"},           {0x7ff, "dfbf"},    {0xfffd, "efbfbd"},
                          {0x10ffff, "f48fbfbf"}, {0xd800, "efbfbd"}, {0x110000, "efbfbd"},
                          {0xffffffff, "efbfbd"}};
    // Covers the ends of the one-, two- and four-byte forms, U+FFFD itself, and code points that
    // append must replace.
    for (const auto& c : cases) {
        std::string out;
        append(out, c.code_point);
        EXPECT_EQ(hex_of(out), c.hex) << static_cast<uint32_t>(c.code_point);
    }
}

}  // namespace
}  // namespace zelora_base::utf8
