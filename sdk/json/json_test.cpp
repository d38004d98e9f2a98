/*
 * Runs the strict reader end to end: texts go through parse (or must_parse where the input has to
 * be well formed), and the resulting values go through the primitive readers, read_record, the
 * enumeration readers and the generic read<T> for lists and options. Every test compares exact
 * error texts, so any change to a message format in json.hpp shows up here as a string mismatch.
 * The table-driven tests loop over local Case arrays and tag each failure with the input text or
 * case name.
 */
#include "sdk/json/json.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace zelora_json {
namespace {

// For inputs the test needs to be valid. A parse failure is recorded as a non-fatal expectation
// and a null Value is returned, so the test keeps running and then fails on its own assertions
// instead of throwing from value().
Value must_parse(std::string_view text) {
    auto v = parse(text);
    EXPECT_TRUE(v.has_value()) << text;
    return v.value_or(Value{});
}

// The members line up by position with the Field table in read_pair. The optional note is the only
// one that may be absent.
struct Pair {
    std::string name;
    uint64_t count = 0;
    std::optional<std::string> note;
};

ReadResult<Pair> read_pair(const Value& v) {
    // Declared order fixes the array-form positions and the order in which missing fields are
    // reported. Only note has required false, so it alone may be left out of the object form; its
    // optional type also lets it take null.
    static constexpr Field fields[] = {{"name"}, {"count"}, {"note", false}};
    Pair out;
    // The lambda fills out by reference and is called once for each field value present, with that
    // field's index. The switch must follow the fields table: index 2 falls into default.
    auto r = read_record(v, "struct Pair", fields, [&](size_t i, const Value& f) -> ReadResult<void> {
        switch (i) {
            case 0:
                return assign(out.name, f);
            case 1:
                return assign(out.count, f);
            default:
                return assign(out.note, f);
        }
    });
    // On failure out may be partly filled, so only the error is passed on.
    if (!r) return std::unexpected(r.error());
    return out;
}

// The repeated key leaves two entries: "a" stays first in iteration order and holds the later
// value, 3.
TEST(JsonParse, keeps_last_value_of_a_repeated_key_in_first_place) {
    const auto v = must_parse(R"({"a":1,"b":2,"a":3})");
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v.begin().key(), "a");
    EXPECT_EQ(v["a"], 3);
}

// Trailing non-whitespace is refused, while whitespace around the value is allowed. 100000 open
// brackets exceed kMaxDepth (128) and must give an error value rather than overflow the stack; 100
// stay under the limit.
TEST(JsonParse, refuses_trailing_text_and_deep_nesting_without_throwing) {
    EXPECT_FALSE(parse("{} x").has_value());
    EXPECT_TRUE(parse(" {} \n").has_value());
    EXPECT_FALSE(parse(std::string(100000, '[') + std::string(100000, ']')).has_value());
    EXPECT_TRUE(parse(std::string(100, '[') + std::string(100, ']')).has_value());
    // Brackets inside strings do not count as nesting.
    EXPECT_TRUE(parse("\"" + std::string(1000, '[') + "\"").has_value());
}

// Each message keeps the library's parse_error.101 text, with the last-read token made valid UTF-8
// and cut to at most 256 bytes.
TEST(JsonParse, errors_quote_the_last_token_in_part_and_as_valid_utf8) {
    struct Case {
        std::string text;
        std::string message;
    };
    // The parser's own message up to the reason, at a column.
    const auto at = [](int column) {
        // The column is passed in exactly as the library reports it for each case.
        return fmt::format(
            "[json.exception.parse_error.101] parse error at line 1, column {}: "
            "syntax error while parsing value - ",
            column);
    };
    const std::string bad_utf8 = "invalid string: ill-formed UTF-8 byte; last read: '";
    const std::string replacement = "\xef\xbf\xbd";
    // The token is one quote followed by 100000 bytes, 100001 in all, which is far past the
    // 256-byte cut.
    const std::string long_token = "\"" + std::string(100000, 'x');
    // In the 300-byte case the token is the quote, 300 x's and the bad byte, 302 bytes in all.
    // Only the quote and 255 x's (256 bytes) are quoted, and the library's expectation text still
    // follows the length note. The cases holding "'; expected" inside the string show that the cut
    // is found from the parser's own words, not from the first quote-like text.
    const Case cases[] = {
        // Short tokens are quoted whole; raw bytes that are not UTF-8 become U+FFFD.
        {"\"ab\xff\"", at(4) + bad_utf8 + "\"ab" + replacement + "'"},
        {"\"\xed\xa0\x80\"", at(3) + bad_utf8 + "\"" + replacement + replacement + "'"},
        {"tru", at(4) + "invalid literal; last read: 'tru'"},
        {"[1,]", at(4) + "unexpected ']'; expected '[', '{', or a literal"},
        {"[1,2]x", at(6) + "invalid literal; last read: '2]x'; expected end of input"},
        // A token that holds the parser's own words still ends where the parser's words begin.
        {"\"'; expected x\xde", at(16) + bad_utf8 + "\"'; expected x" + replacement + "'"},
        {"\"'; expected end of input' \xff\xfe",
         at(28) + bad_utf8 + "\"'; expected end of input' " + replacement + "'"},
        // A long token is cut; the note after it says how long it was.
        {"1 \"" + std::string(300, 'x') + "\xff", at(304) + bad_utf8 + "\"" + std::string(255, 'x') +
                                                      "' (first 256 of 302 bytes); expected end of input"},
        {long_token + "\x01\"",
         at(100002) +
             "invalid string: control character U+0001 (SOH) must be escaped to \\u0001; last read: '" +
             long_token.substr(0, 256) + "' (first 256 of 100009 bytes)"},
        {"[" + long_token, at(100003) + "invalid string: missing closing quote; last read: '" +
                               long_token.substr(0, 256) + "' (first 256 of 100001 bytes)"},
    };
    // Every case must fail, with exactly the expected message.
    for (const auto& c : cases) {
        const auto parsed = parse(c.text);
        ASSERT_FALSE(parsed.has_value());
        EXPECT_EQ(parsed.error().message, c.message);
    }
}

// Strings over 256 bytes are quoted as their first bytes plus a "(first N of M bytes)" note. The
// cut never splits a UTF-8 sequence: with 255 a's followed by a two-byte character, only 255 bytes
// are kept.
TEST(JsonRead, long_values_are_quoted_in_part_with_their_length) {
    struct Case {
        std::string name;
        Value value;
        std::string message;
    };
    const std::string a255(255, 'a');
    const std::string a256(256, 'a');
    std::string del_escapes;
    for (int i = 0; i < 256; ++i) del_escapes += "\\u{7f}";
    const Case cases[] = {
        {"256 bytes: whole", a256, "invalid type: string \"" + a256 + "\", expected u64"},
        {"257 bytes: cut", a256 + "b",
         "invalid type: string \"" + a256 + "\" (first 256 of 257 bytes), expected u64"},
        {"a character across the cut stays whole", a255 + "\xc3\xa9" + "b",
         "invalid type: string \"" + a255 + "\" (first 255 of 258 bytes), expected u64"},
        {"escapes count as the byte they stand for", std::string(1 << 20, '\x7f'),
         "invalid type: string \"" + del_escapes + "\" (first 256 of 1048576 bytes), expected u64"},
    };
    // read_u64 refuses any string, so every case reaches the quoting path.
    for (const auto& c : cases) {
        EXPECT_EQ(read_u64(c.value).error().message, c.message) << c.name;
    }
    // The same cut applies to unknown variant names and to invalid_value texts: 300 v's show 256.
    static constexpr std::string_view names[] = {"Ok", "Err"};
    EXPECT_EQ(
        read_unit_enum(Value(std::string(300, 'v')), names).error().message,
        "unknown variant `" + std::string(256, 'v') + "` (first 256 of 300 bytes), expected `Ok` or `Err`");
    EXPECT_EQ(
        invalid_value(Value(std::string(1000, '1')), "a key").message,
        "invalid value: string \"" + std::string(256, '1') + "\" (first 256 of 1000 bytes), expected a key");
}

// dump must not throw on the raw byte 0xFF. It writes U+FFFD in its place and keeps the bytes
// around it.
TEST(JsonDump, replaces_invalid_utf8_instead_of_throwing) {
    Value v = std::string(
        "a\xff"
        "b");
    EXPECT_EQ(dump(v),
              "\"a\xEF\xBF\xBD"
              "b\"");
}

// Integers are taken only from JSON integers within the width's range. A fraction or an exponent,
// -0, or an integer too big for 64 bits is named as floating point. For example, 1e2 prints as
// 100.0, and 18446744073709551616 (UINT64_MAX + 1) prints in float form.
TEST(JsonRead, primitive_errors_name_value_and_expectation) {
    struct Case {
        const char* json;
        std::string expected;
    };
    const Case cases[] = {
        {"256", "invalid value: integer `256`, expected u8"},
        {"-1", "invalid value: integer `-1`, expected u8"},
        {"1.5", "invalid type: floating point `1.5`, expected u8"},
        {"1e2", "invalid type: floating point `100.0`, expected u8"},
        {"18446744073709551616", "invalid type: floating point `1.8446744073709552e19`, expected u8"},
        {"1e20", "invalid type: floating point `1e20`, expected u8"},
        {"0.0001", "invalid type: floating point `0.0001`, expected u8"},
        {"-0", "invalid type: floating point `-0.0`, expected u8"},
        {"\"5\"", "invalid type: string \"5\", expected u8"},
        {"null", "invalid type: null, expected u8"},
        {"true", "invalid type: boolean `true`, expected u8"},
        {"[]", "invalid type: sequence, expected u8"},
        {"{}", "invalid type: map, expected u8"},
    };
    for (const auto& c : cases) {
        auto r = read_u8(must_parse(c.json));
        ASSERT_FALSE(r.has_value()) << c.json;
        EXPECT_EQ(r.error().message, c.expected) << c.json;
    }
    // The edges of each range: 255 and UINT64_MAX are accepted. For i64, INT64_MIN is accepted,
    // but INT64_MAX + 1 is still an integer, so it gives "invalid value" rather than "invalid
    // type".
    EXPECT_EQ(read_u8(must_parse("255")).value(), 255);
    EXPECT_EQ(read_u64(must_parse("18446744073709551615")).value(), UINT64_MAX);
    EXPECT_EQ(read_i64(must_parse("-9223372036854775808")).value(), INT64_MIN);
    EXPECT_EQ(read_i64(must_parse("9223372036854775808")).error().message,
              "invalid value: integer `9223372036854775808`, expected i64");
    EXPECT_EQ(read_i64(must_parse("-0")).error().message,
              "invalid type: floating point `-0.0`, expected i64");
    EXPECT_EQ(read_i64(must_parse("-1")).value(), -1);
    EXPECT_EQ(read_string(must_parse("\"a\\\"b\\n\"")).value(), "a\"b\n");
    EXPECT_EQ(read_string(must_parse("1")).error().message, "invalid type: integer `1`, expected a string");
    EXPECT_EQ(read<std::string>(must_parse("\"q\\\"\\u0001\"")).has_value(), true);
    EXPECT_EQ(read_bool(must_parse("\"q\\\"\\u0001\"")).error().message,
              "invalid type: string \"q\\\"\\u{1}\", expected a boolean");
}

// read_pair is tried on both record forms. The expected text is either the exact error or "ok name
// count note", with - for an absent note.
TEST(JsonRecord, reads_object_and_array_forms_by_the_rules) {
    struct Case {
        const char* json;
        std::string expected;  // error message, or "ok name count note"
    };
    // An unknown key is skipped whatever its value. Object entries are read in the object's order,
    // so "count":"x" fails before "name":5 is looked at. The array form needs exactly three
    // elements: too few gives the "with 3 elements" text, and too many gives "fewer elements".
    // [5,1,null,4] shows that a bad element is reported before the extra length.
    const Case cases[] = {
        {R"({"name":"a","count":1})", "ok a 1 -"},
        {R"({"count":1,"extra":[1,{}],"name":"a","note":null})", "ok a 1 -"},
        {R"({"name":"a","count":1,"note":"n"})", "ok a 1 n"},
        {R"(["a",1,null])", "ok a 1 -"},
        {R"(["a",1,"n"])", "ok a 1 n"},
        {R"({"name":"a"})", "missing field `count`"},
        {R"({})", "missing field `name`"},
        // The first failing value in the object's order ends the reading.
        {R"({"count":"x","name":5})", "invalid type: string \"x\", expected u64"},
        {R"({"name":"a","count":null})", "invalid type: null, expected u64"},
        {R"(["a",1])", "invalid length 2, expected struct Pair with 3 elements"},
        {R"([])", "invalid length 0, expected struct Pair with 3 elements"},
        {R"(["a",1,null,4])", "invalid length 4, expected fewer elements in array"},
        {R"([5,1,null,4])", "invalid type: integer `5`, expected a string"},
        {R"("a")", "invalid type: string \"a\", expected struct Pair"},
        {R"(null)", "invalid type: null, expected struct Pair"},
    };
    // A success and an error are turned into one string so that both compare against a single
    // column.
    for (const auto& c : cases) {
        auto r = read_pair(must_parse(c.json));
        std::string got = r ? "ok " + r->name + " " + std::to_string(r->count) + " " + r->note.value_or("-")
                            : r.error().message;
        EXPECT_EQ(got, c.expected) << c.json;
    }
    // With n = 1 the noun is singular.
    EXPECT_EQ(with_elements("struct One", 1), "struct One with 1 element");
}

// A unit variant is accepted as a bare name or as a one-key object with a null value, and names
// are compared byte for byte, so "Confirmed" is unknown. The list reads "one of" for three names,
// "A or B" for two and just `A` for one. An object with zero or two keys is an invalid value;
// anything that is neither a string nor an object is an invalid type.
TEST(JsonEnum, reads_unit_variants_and_reports_the_usual_errors) {
    static constexpr std::string_view names[] = {"processed", "confirmed", "finalized"};
    struct Case {
        const char* json;
        std::string expected;
    };
    const Case cases[] = {
        {R"("confirmed")", "1"},
        {R"({"finalized":null})", "2"},
        {R"("Confirmed")",
         "unknown variant `Confirmed`, expected one of `processed`, `confirmed`, `finalized`"},
        {R"({"confirmed":1})", "invalid type: integer `1`, expected unit"},
        {R"({"x":null})", "unknown variant `x`, expected one of `processed`, `confirmed`, `finalized`"},
        {R"({})", "invalid value: map, expected map with a single key"},
        {R"({"confirmed":null,"finalized":null})", "invalid value: map, expected map with a single key"},
        {R"(3)", "invalid type: integer `3`, expected string or map"},
        {R"(null)", "invalid type: null, expected string or map"},
    };
    // The index is printed as text so that it shares the expected column with error messages.
    for (const auto& c : cases) {
        auto r = read_unit_enum(must_parse(c.json), names);
        EXPECT_EQ(r ? std::to_string(*r) : r.error().message, c.expected) << c.json;
    }
    static constexpr std::string_view two[] = {"Ok", "Err"};
    EXPECT_EQ(unknown_variant("x", two).message, "unknown variant `x`, expected `Ok` or `Err`");
    EXPECT_EQ(unknown_variant("x", std::span(two).first(1)).message, "unknown variant `x`, expected `Ok`");
}

TEST(JsonRead, variant_gives_the_index_and_the_payload) {
    static constexpr std::string_view names[] = {"Unit", "Custom"};
    // The payload returned by read_variant points into this parsed value, so the value must
    // outlive every use of custom->payload.
    const auto payload = must_parse(R"({"Custom":7})");
    const auto custom = read_variant(payload, names);
    ASSERT_TRUE(custom.has_value());
    EXPECT_EQ(custom->index, 1u);
    ASSERT_NE(custom->payload, nullptr);
    EXPECT_EQ(*custom->payload, 7);
    const auto bare = read_variant(must_parse(R"("Unit")"), names);
    ASSERT_TRUE(bare.has_value());
    EXPECT_EQ(bare->index, 0u);
    EXPECT_EQ(bare->payload, nullptr);
    EXPECT_EQ(read_variant(must_parse(R"("unit")"), names).error().message,
              "unknown variant `unit`, expected `Unit` or `Custom`");
    // A missing payload counts as unit; an integer payload is refused.
    EXPECT_TRUE(read_unit_payload(nullptr).has_value());
    EXPECT_EQ(read_unit_payload(custom->payload).error().message, "invalid type: integer `7`, expected unit");
}

// Readers compose: a null element reads as an empty optional. The error from an inner element,
// such as 65536 (one past the u16 maximum), is passed up unchanged. A non-array gives the vector's
// own "a sequence" text.
TEST(JsonRead, lists_and_options_compose) {
    auto list = read<std::vector<std::optional<uint16_t>>>(must_parse("[1,null,65535]"));
    ASSERT_TRUE(list.has_value());
    EXPECT_EQ(list->size(), 3u);
    EXPECT_FALSE((*list)[1].has_value());
    EXPECT_EQ(read<std::vector<uint16_t>>(must_parse("[1,65536]")).error().message,
              "invalid value: integer `65536`, expected u16");
    EXPECT_EQ(read<std::vector<uint16_t>>(must_parse("{}")).error().message,
              "invalid type: map, expected a sequence");
}

}  // namespace
}  // namespace zelora_json
