#include "sdk/json/json.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace zelora_json {
namespace {

Value must_parse(std::string_view text) {
    auto v = parse(text);
    EXPECT_TRUE(v.has_value()) << text;
    return v.value_or(Value{});
}

struct Pair {
    std::string name;
    uint64_t count = 0;
    std::optional<std::string> note;
};

ReadResult<Pair> read_pair(const Value& v) {
    static constexpr Field fields[] = {{"name"}, {"count"}, {"note", false}};
    Pair out;
    auto r = read_record(v, "struct Pair", fields, [&](size_t i, const Value& f) -> ReadResult<void> {
        switch (i) {
            case 0: return assign(out.name, f);
            case 1: return assign(out.count, f);
            default: return assign(out.note, f);
        }
    });
    if (!r) return std::unexpected(r.error());
    return out;
}

TEST(JsonParse, keeps_last_value_of_a_repeated_key_in_first_place) {
    const auto v = must_parse(R"({"a":1,"b":2,"a":3})");
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v.begin().key(), "a");
    EXPECT_EQ(v["a"], 3);
}

TEST(JsonParse, refuses_trailing_text_and_deep_nesting_without_throwing) {
    EXPECT_FALSE(parse("{} x").has_value());
    EXPECT_TRUE(parse(" {} \n").has_value());
    EXPECT_FALSE(parse(std::string(100000, '[') + std::string(100000, ']')).has_value());
    EXPECT_TRUE(parse(std::string(100, '[') + std::string(100, ']')).has_value());
    // Brackets inside strings do not count as nesting.
    EXPECT_TRUE(parse("\"" + std::string(1000, '[') + "\"").has_value());
}

TEST(JsonDump, replaces_invalid_utf8_instead_of_throwing) {
    Value v = std::string("a\xff" "b");
    EXPECT_EQ(dump(v), "\"a\xEF\xBF\xBD" "b\"");
}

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
    EXPECT_EQ(read_u8(must_parse("255")).value(), 255);
    EXPECT_EQ(read_u64(must_parse("18446744073709551615")).value(), UINT64_MAX);
    EXPECT_EQ(read_i64(must_parse("-9223372036854775808")).value(), INT64_MIN);
    EXPECT_EQ(read_i64(must_parse("9223372036854775808")).error().message,
              "invalid value: integer `9223372036854775808`, expected i64");
    EXPECT_EQ(read_i64(must_parse("-0")).error().message, "invalid type: floating point `-0.0`, expected i64");
    EXPECT_EQ(read_i64(must_parse("-1")).value(), -1);
    EXPECT_EQ(read_string(must_parse("\"a\\\"b\\n\"")).value(), "a\"b\n");
    EXPECT_EQ(read_string(must_parse("1")).error().message, "invalid type: integer `1`, expected a string");
    EXPECT_EQ(read<std::string>(must_parse("\"q\\\"\\u0001\"")).has_value(), true);
    EXPECT_EQ(read_bool(must_parse("\"q\\\"\\u0001\"")).error().message,
              "invalid type: string \"q\\\"\\u{1}\", expected a boolean");
}

TEST(JsonRecord, reads_object_and_array_forms_by_the_rules) {
    struct Case {
        const char* json;
        std::string expected;  // error message, or "ok name count note"
    };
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
    for (const auto& c : cases) {
        auto r = read_pair(must_parse(c.json));
        std::string got = r ? "ok " + r->name + " " + std::to_string(r->count) + " " + r->note.value_or("-")
                            : r.error().message;
        EXPECT_EQ(got, c.expected) << c.json;
    }
    EXPECT_EQ(with_elements("struct One", 1), "struct One with 1 element");
}

TEST(JsonEnum, reads_unit_variants_and_reports_the_usual_errors) {
    static constexpr std::string_view names[] = {"processed", "confirmed", "finalized"};
    struct Case {
        const char* json;
        std::string expected;
    };
    const Case cases[] = {
        {R"("confirmed")", "1"},
        {R"({"finalized":null})", "2"},
        {R"("Confirmed")", "unknown variant `Confirmed`, expected one of `processed`, `confirmed`, `finalized`"},
        {R"({"confirmed":1})", "invalid type: integer `1`, expected unit"},
        {R"({"x":null})", "unknown variant `x`, expected one of `processed`, `confirmed`, `finalized`"},
        {R"({})", "invalid value: map, expected map with a single key"},
        {R"({"confirmed":null,"finalized":null})", "invalid value: map, expected map with a single key"},
        {R"(3)", "invalid type: integer `3`, expected string or map"},
        {R"(null)", "invalid type: null, expected string or map"},
    };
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
    EXPECT_TRUE(read_unit_payload(nullptr).has_value());
    EXPECT_EQ(read_unit_payload(custom->payload).error().message, "invalid type: integer `7`, expected unit");
}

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
