/*
 * Wraps the JSON library's Value with a guarded parser, a compact dump and a family of readers
 * that turn values into typed results or messages worded as "invalid type: X, expected Y". parse
 * first measures nesting without recursion, then runs the library parser and rewrites its
 * exceptions into a ParseError whose quoted token is shortened and made valid UTF-8. unexpected()
 * describes any value, and the invalid_* builders combine that description with what was expected.
 * Scalar, record and tagged-variant readers all return std::expected, so callers chain them with
 * early returns on the first error.
 */
#include "sdk/json/json.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <limits>

#include "sdk/base/utf8.hpp"
#include "sdk/debug-text/debug_text.hpp"

namespace zelora_json {
namespace {

// Nesting depth of the text's arrays and objects, counted outside strings. Lets `parse` refuse deep
// texts before the recursive parser sees them.
bool nesting_within(std::string_view text, size_t max_depth) {
    // Counts only the current depth and never checks that brackets balance; malformed text is left
    // for the parser to reject.
    size_t depth = 0;
    bool in_string = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            // Skips the escaped character, so in "a\"[" the escaped quote does not end the string
            // and the following [ is still treated as string content.
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            // Fails as soon as the limit is passed; with max_depth 2, "[[[" fails at the third
            // bracket.
            if (++depth > max_depth) return false;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return true;
}

// Shortest round-trip text of a finite double in the layout JSON readers print it: 1.5, 100.0,
// 0.001, 1e20, 1.8446744073709552e19, 1e-7.
std::string format_float(double d) {
    // Zero is handled first, and its sign is kept so that negative zero prints as -0.0.
    if (d == 0) return std::signbit(d) ? "-0.0" : "0.0";
    char buf[64];
    // Scientific format without a precision yields the shortest digits that round-trip, so 1.5
    // becomes "1.5e+00" and 100.0 becomes "1e+02".
    auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
    std::string_view sci(buf, static_cast<size_t>(res.ptr - buf));
    std::string out;
    if (sci.front() == '-') {
        out += '-';
        sci.remove_prefix(1);
    }
    const size_t e_pos = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, e_pos))
        if (c != '.') digits += c;
    // The mantissa digits without their point and the decimal exponent are all the layout choice
    // below needs.
    int exp10 = 0;
    std::string_view exp_text = sci.substr(e_pos + 1);
    if (!exp_text.empty() && exp_text.front() == '+') exp_text.remove_prefix(1);
    std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exp10);
    const int length = static_cast<int>(digits.size());
    // kk counts the digits before the decimal point, and k counts the zeros to pad after the
    // digits. For 100.0, digits are "1", exp10 is 2, kk is 3 and k is 2, giving "100.0". For 1.5,
    // kk is 1 and k is -1, so the second branch gives "1.5".
    const int kk = exp10 + 1;  // position of the decimal point relative to the digits
    const int k = kk - length;
    // Whole numbers with at most 16 integer digits are written out in full with ".0" appended.
    // 1e20 has kk 21 and falls through to exponent form.
    if (k >= 0 && kk <= 16) {
        out += digits;
        out.append(static_cast<size_t>(k), '0');
        out += ".0";
    } else if (kk > 0 && kk <= 16) {
        out += digits.substr(0, static_cast<size_t>(kk));
        out += '.';
        out += digits.substr(static_cast<size_t>(kk));
    } else if (kk > -5 && kk <= 0) {
        out += "0.";
        out.append(static_cast<size_t>(-kk), '0');
        out += digits;
    } else {
        out += digits.front();
        if (length > 1) {
            out += '.';
            out += digits.substr(1);
        }
        out += 'e';
        out += std::to_string(kk - 1);
    }
    return out;
}

// The text "-0" is held as a signed zero integer, but JSON readers take it as the float -0.0.
bool is_negative_zero(const Value& v) {
    // A zero counts here only when it is held as signed and not unsigned, which is how "-0" is
    // stored.
    return v.is_number_integer() && !v.is_number_unsigned() &&
           v.get_ref<const Value::number_integer_t&>() == 0;
}

template <class T>
ReadResult<T> read_unsigned(const Value& v, std::string_view name) {
    if (v.is_number_unsigned()) {
        const auto u = v.get_ref<const Value::number_unsigned_t&>();
        // For u32, 4294967296 gives "invalid value: integer `4294967296`, expected u32".
        if (u > std::numeric_limits<T>::max()) return std::unexpected(invalid_value(v, name));
        return static_cast<T>(u);
    }
    // A negative integer has the right type but is out of range, so it is an invalid value.
    // Negative zero counts as a float and, like strings, floats and null, is an invalid type.
    if (v.is_number_integer() && !is_negative_zero(v)) return std::unexpected(invalid_value(v, name));
    return std::unexpected(invalid_type(v, name));
}

template <class T>
ReadResult<T> read_signed(const Value& v, std::string_view name) {
    if (v.is_number_unsigned()) {
        const auto u = v.get_ref<const Value::number_unsigned_t&>();
        // T's maximum is positive, so widening it to uint64_t compares correctly against any
        // unsigned value.
        if (u > static_cast<uint64_t>(std::numeric_limits<T>::max())) {
            return std::unexpected(invalid_value(v, name));
        }
        return static_cast<T>(u);
    }
    // Negative zero is excluded so that it is reported as floating point `-0.0` rather than read
    // as 0, matching read_unsigned.
    if (v.is_number_integer() && !is_negative_zero(v)) {
        const auto i = v.get_ref<const Value::number_integer_t&>();
        if (i < std::numeric_limits<T>::min() || i > std::numeric_limits<T>::max()) {
            return std::unexpected(invalid_value(v, name));
        }
        return static_cast<T>(i);
    }
    return std::unexpected(invalid_type(v, name));
}

// The parser's message quotes the token it read last whole and byte for byte: "...; last read:
// '<token>'", perhaps followed by "; expected <kind of token>". The token comes from the text and
// may hold anything, the kinds are the parser's own; the token is quoted in part, and the message
// is made valid UTF-8.
std::string parse_message(std::string_view message) {
    constexpr std::string_view kLastRead = "; last read: '";
    // These are the endings the parser appends after the token's closing quote. Matching them
    // whole keeps a token that itself holds a quote from being cut at that quote.
    static constexpr std::string_view kExpected[] = {"'; expected end of input",
                                                     "'; expected ']'",
                                                     "'; expected '}'",
                                                     "'; expected ':'",
                                                     "'; expected ','",
                                                     "'; expected string literal",
                                                     "'; expected '[', '{', or a literal"};
    const size_t start = message.find(kLastRead);
    // A message without a last-read part is excerpted whole.
    if (start == std::string_view::npos) return zelora_debug::excerpt(message);
    const size_t token_start = start + kLastRead.size();
    const std::string_view rest = message.substr(token_start);
    // Where the token ends: before a known ending, else before the closing quote.
    size_t token_length = std::string_view::npos;
    for (const std::string_view ending : kExpected) {
        if (rest.ends_with(ending)) token_length = rest.size() - ending.size();
    }
    if (token_length == std::string_view::npos) {
        // A rest with neither a known ending nor a closing quote does not have the expected shape,
        // so the whole message is excerpted instead.
        if (!rest.ends_with('\'')) return zelora_debug::excerpt(message);
        token_length = rest.size() - 1;
    }
    const std::string_view token = rest.substr(0, token_length);
    // The prefix and the shortened token are each made valid UTF-8, and the excerpt note goes
    // after the re-added quote. rest.substr(token_length + 1) skips the original quote and keeps
    // the ending's remainder, such as "; expected ':'".
    return zelora_base::utf8::to_valid(message.substr(0, token_start)) +
           zelora_base::utf8::to_valid(zelora_debug::excerpt_part(token)) + "'" +
           zelora_debug::excerpt_note(token) + std::string(rest.substr(token_length + 1));
}

}  // namespace

std::expected<Value, ParseError> parse(std::string_view text, size_t max_depth) {
    // Refusing deep nesting first keeps the recursive library parser from ever seeing it.
    if (!nesting_within(text, max_depth)) {
        return std::unexpected(ParseError{fmt::format("JSON nesting deeper than {} levels", max_depth)});
    }
    try {
        // Malformed text throws; only the library's own exception type is caught and turned into a
        // ParseError.
        return Value::parse(text.begin(), text.end());
    } catch (const Value::exception& e) {
        return std::unexpected(ParseError{parse_message(e.what())});
    }
}

// Dumps compactly without escaping non-ASCII characters. Invalid UTF-8 in strings is replaced
// instead of throwing.
std::string dump(const Value& value) { return value.dump(-1, ' ', false, Value::error_handler_t::replace); }

std::string unexpected(const Value& v) {
    switch (v.type()) {
        case Value::value_t::null:
            return "null";
        case Value::value_t::boolean:
            return v.get<bool>() ? "boolean `true`" : "boolean `false`";
        case Value::value_t::number_unsigned:
            return fmt::format("integer `{}`", v.get_ref<const Value::number_unsigned_t&>());
        case Value::value_t::number_integer:
            // "-0" is described as the float it stands for, matching the readers that refuse it as
            // a float.
            if (is_negative_zero(v)) return "floating point `-0.0`";
            return fmt::format("integer `{}`", v.get_ref<const Value::number_integer_t&>());
        case Value::value_t::number_float:
            return fmt::format("floating point `{}`",
                               format_float(v.get_ref<const Value::number_float_t&>()));
        case Value::value_t::string:
            // String content is quoted and shortened, so a long or odd string cannot flood the
            // message.
            return "string " + zelora_debug::quoted_excerpt(v.get_ref<const std::string&>());
        case Value::value_t::array:
            return "sequence";
        case Value::value_t::object:
            return "map";
        case Value::value_t::binary:
            return "byte array";
        case Value::value_t::discarded:
            return "discarded value";
    }
    // Reached only for a type value outside the cases listed above.
    return "value";
}

ReadError invalid_type(const Value& value, std::string_view expected) {
    return invalid_type_text(unexpected(value), expected);
}

ReadError invalid_type_text(std::string_view what, std::string_view expected) {
    return {fmt::format("invalid type: {}, expected {}", what, expected)};
}

ReadError invalid_value(const Value& value, std::string_view expected) {
    return {fmt::format("invalid value: {}, expected {}", unexpected(value), expected)};
}

ReadError invalid_length(size_t len, std::string_view expected) {
    return {fmt::format("invalid length {}, expected {}", len, expected)};
}

ReadError missing_field(std::string_view name) { return {fmt::format("missing field `{}`", name)}; }

ReadError unknown_variant(std::string_view name_text, std::span<const std::string_view> variants) {
    // The closing backtick is placed after the excerpt and before any note, so "unknown variant
    // `{}" closes around the name itself.
    const std::string name = zelora_base::utf8::to_valid(zelora_debug::excerpt_part(name_text)) + "`" +
                             zelora_debug::excerpt_note(name_text);
    if (variants.empty()) return {fmt::format("unknown variant `{}, there are no variants", name)};
    std::string expected;
    // One name gives `A` and two give `A` or `B`. Three or more give "one of" followed by a
    // comma-separated list, as the 54 InstructionError names show.
    if (variants.size() == 1) {
        expected = fmt::format("`{}`", variants[0]);
    } else if (variants.size() == 2) {
        expected = fmt::format("`{}` or `{}`", variants[0], variants[1]);
    } else {
        expected = "one of ";
        for (size_t i = 0; i < variants.size(); ++i) {
            if (i) expected += ", ";
            expected += fmt::format("`{}`", variants[i]);
        }
    }
    return {fmt::format("unknown variant `{}, expected {}", name, expected)};
}

ReadError custom(std::string message) { return {std::move(message)}; }

ReadResult<bool> read_bool(const Value& v) {
    if (!v.is_boolean()) return std::unexpected(invalid_type(v, "a boolean"));
    return v.get<bool>();
}

ReadResult<std::string> read_string(const Value& v) {
    if (!v.is_string()) return std::unexpected(invalid_type(v, "a string"));
    return v.get_ref<const std::string&>();
}

ReadResult<uint8_t> read_u8(const Value& v) { return read_unsigned<uint8_t>(v, "u8"); }
ReadResult<uint16_t> read_u16(const Value& v) { return read_unsigned<uint16_t>(v, "u16"); }
ReadResult<uint32_t> read_u32(const Value& v) { return read_unsigned<uint32_t>(v, "u32"); }
ReadResult<uint64_t> read_u64(const Value& v) { return read_unsigned<uint64_t>(v, "u64"); }
ReadResult<int64_t> read_i64(const Value& v) { return read_signed<int64_t>(v, "i64"); }
ReadResult<int32_t> read_i32(const Value& v) { return read_signed<int32_t>(v, "i32"); }

ReadResult<double> read_f64(const Value& v) {
    // Integers widen to double, and u64 values above 2^53 may round. Negative zero returns -0.0 so
    // its sign survives.
    if (v.is_number_unsigned()) return static_cast<double>(v.get_ref<const Value::number_unsigned_t&>());
    if (is_negative_zero(v)) return -0.0;
    if (v.is_number_integer()) return static_cast<double>(v.get_ref<const Value::number_integer_t&>());
    if (v.is_number_float()) return v.get_ref<const Value::number_float_t&>();
    return std::unexpected(invalid_type(v, "f64"));
}

std::string with_elements(std::string_view expecting, size_t n) {
    // For example, ("tuple", 1) gives "tuple with 1 element" and 3 gives "3 elements".
    return fmt::format("{} with {} element{}", expecting, n, n == 1 ? "" : "s");
}

ReadResult<void> read_record(const Value& v, std::string_view expecting, std::span<const Field> fields,
                             const FieldReader& read_field) {
    if (v.is_object()) {
        // seen records which fields appeared, so missing required fields are reported only after
        // every key has been read.
        std::vector<bool> seen(fields.size(), false);
        // Keys that match no field are skipped. The first field that fails to read ends the whole
        // read with its error.
        for (const auto& [key, value] : v.items()) {
            for (size_t i = 0; i < fields.size(); ++i) {
                if (fields[i].name != key) continue;
                if (auto r = read_field(i, value); !r) return r;
                seen[i] = true;
                break;
            }
        }
        for (size_t i = 0; i < fields.size(); ++i) {
            // The first missing required field in fields order is the one reported.
            if (fields[i].required && !seen[i]) return std::unexpected(missing_field(fields[i].name));
        }
        return {};
    }
    if (v.is_array()) {
        for (size_t i = 0; i < fields.size(); ++i) {
            // In array form, every field is positional and needed, optional ones included; 2
            // elements for 3 fields gives "invalid length 2, expected X with 3 elements".
            if (i >= v.size()) {
                return std::unexpected(invalid_length(v.size(), with_elements(expecting, fields.size())));
            }
            if (auto r = read_field(i, v[i]); !r) return r;
        }
        // Extra elements are refused only after all fields have been read, so a field error is
        // reported before a length error.
        if (v.size() > fields.size())
            return std::unexpected(invalid_length(v.size(), "fewer elements in array"));
        return {};
    }
    return std::unexpected(invalid_type(v, expecting));
}

ReadResult<Tagged> read_tagged(const Value& v) {
    // A bare string names the variant and has no payload, marked by nullptr.
    if (v.is_string()) return Tagged{v.get_ref<const std::string&>(), nullptr};
    if (v.is_object()) {
        // An empty map or one with two keys, such as {"Custom":1,"GenericError":null}, gives
        // "invalid value: map, expected map with a single key".
        if (v.size() != 1) return std::unexpected(invalid_value(v, "map with a single key"));
        const auto it = v.begin();
        // The payload pointer points into v and is valid only as long as v lives. It may point at
        // a JSON null.
        return Tagged{it.key(), &it.value()};
    }
    return std::unexpected(invalid_type(v, "string or map"));
}

ReadResult<Variant> read_variant(const Value& v, std::span<const std::string_view> variants) {
    auto tagged = read_tagged(v);
    if (!tagged) return std::unexpected(std::move(tagged.error()));
    // Names are matched exactly, and the result's index is the position in variants.
    const auto it = std::find(variants.begin(), variants.end(), tagged->name);
    if (it == variants.end()) return std::unexpected(unknown_variant(tagged->name, variants));
    return Variant{static_cast<size_t>(it - variants.begin()), tagged->payload};
}

ReadResult<void> read_unit_payload(const Value* payload) {
    // An absent payload (bare string) and a JSON null are both accepted as unit.
    if (payload && !payload->is_null()) return std::unexpected(invalid_type(*payload, "unit"));
    return {};
}

// Handles enums with no payload variants, returning only the position of the matched name.
ReadResult<size_t> read_unit_enum(const Value& v, std::span<const std::string_view> variants) {
    auto variant = read_variant(v, variants);
    if (!variant) return std::unexpected(std::move(variant.error()));
    auto unit = read_unit_payload(variant->payload);
    if (!unit) return std::unexpected(std::move(unit.error()));
    return variant->index;
}

}  // namespace zelora_json
