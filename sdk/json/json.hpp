#pragma once
// Strict JSON reading over nlohmann's ordered_json. Replies are parsed whole into one value, then
// records are read from the value by these rules:
// - a record is a JSON object keyed by its field names (unknown keys skipped, entries read in the
//   object's order, then the first absent required field in declared order reported) or a JSON
//   array of its fields in declared order (every element needed, extra elements refused);
// - integers only from JSON integers (no fraction, no exponent) inside the width's range;
// - texts only from strings, booleans only from true/false, lists only from arrays;
// - a unit enumeration from its variant name, or a one-key object whose value is null;
// - the first error ends reading; its text is built from the condition, the offending value and the
//   expectation text ("invalid type: null, expected struct RpcBlockhash").
// Nothing here throws: every failure is a ReadError value.

#include <concepts>
#include <cstdint>
#include <expected>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zelora_json {

using Value = nlohmann::ordered_json;

//! A failed read: the reader's message, e.g. "missing field `context`".
struct ReadError {
    std::string message;
    bool operator==(const ReadError&) const = default;
};

template <class T>
using ReadResult = std::expected<T, ReadError>;

//! Why a text is not one JSON value.
struct ParseError {
    std::string message;
};

//! Deepest nesting of arrays and objects accepted by `parse`.
inline constexpr size_t kMaxDepth = 128;

//! Parses a whole text into one value; only whitespace may follow. Repeated keys keep the last value
//! in the place of the first. Nesting beyond `max_depth` is an error (not a stack overflow). The
//! error's message is valid UTF-8 and quotes at most the first bytes of the offending token.
[[nodiscard]] std::expected<Value, ParseError> parse(std::string_view text, size_t max_depth = kMaxDepth);

//! Compact JSON text; invalid UTF-8 in strings is replaced by U+FFFD, never thrown.
std::string dump(const Value& value);

// --- error texts ---

//! How a value is named in errors: null, boolean `true`, integer `5`, floating point `1.5`,
//! string "x", sequence, map. A long string is quoted in part (zelora_debug::quoted_excerpt).
std::string unexpected(const Value& value);
//! "invalid type: <unexpected>, expected <exp>"
ReadError invalid_type(const Value& value, std::string_view expected);
//! "invalid type: <what>, expected <exp>" for a described value (e.g. "unit variant").
ReadError invalid_type_text(std::string_view what, std::string_view expected);
//! "invalid value: <unexpected>, expected <exp>"
ReadError invalid_value(const Value& value, std::string_view expected);
//! "invalid length <len>, expected <exp>"
ReadError invalid_length(size_t len, std::string_view expected);
//! "missing field `<name>`"
ReadError missing_field(std::string_view name);
//! "unknown variant `<name>`, expected `A`", "... `A` or `B`", "... one of `A`, `B`, `C`"; a long
//! name is quoted in part, "unknown variant `<first bytes>` (first 256 of 300 bytes), expected ...".
ReadError unknown_variant(std::string_view name, std::span<const std::string_view> variants);
//! A message of the caller's own (e.g. a semantic-version parser's).
ReadError custom(std::string message);

// --- primitive readers ---

[[nodiscard]] ReadResult<bool> read_bool(const Value& v);           //!< expectation "a boolean"
[[nodiscard]] ReadResult<std::string> read_string(const Value& v);  //!< expectation "a string"
[[nodiscard]] ReadResult<uint8_t> read_u8(const Value& v);
[[nodiscard]] ReadResult<uint16_t> read_u16(const Value& v);
[[nodiscard]] ReadResult<uint32_t> read_u32(const Value& v);
[[nodiscard]] ReadResult<uint64_t> read_u64(const Value& v);
[[nodiscard]] ReadResult<int64_t> read_i64(const Value& v);
[[nodiscard]] ReadResult<int32_t> read_i32(const Value& v);
[[nodiscard]] ReadResult<double> read_f64(const Value& v);  //!< any JSON number

//! Generic reader: specialise `Read<T>` with `static ReadResult<T> from(const Value&)`.
template <class T>
struct Read;

template <class T>
[[nodiscard]] ReadResult<T> read(const Value& v) {
    return Read<T>::from(v);
}

template <>
struct Read<bool> {
    [[nodiscard]] static ReadResult<bool> from(const Value& v) { return read_bool(v); }
};
template <>
struct Read<std::string> {
    [[nodiscard]] static ReadResult<std::string> from(const Value& v) { return read_string(v); }
};
template <>
struct Read<uint8_t> {
    [[nodiscard]] static ReadResult<uint8_t> from(const Value& v) { return read_u8(v); }
};
template <>
struct Read<uint16_t> {
    [[nodiscard]] static ReadResult<uint16_t> from(const Value& v) { return read_u16(v); }
};
template <>
struct Read<uint32_t> {
    [[nodiscard]] static ReadResult<uint32_t> from(const Value& v) { return read_u32(v); }
};
template <>
struct Read<uint64_t> {
    [[nodiscard]] static ReadResult<uint64_t> from(const Value& v) { return read_u64(v); }
};
template <>
struct Read<int64_t> {
    [[nodiscard]] static ReadResult<int64_t> from(const Value& v) { return read_i64(v); }
};
template <>
struct Read<int32_t> {
    [[nodiscard]] static ReadResult<int32_t> from(const Value& v) { return read_i32(v); }
};
template <>
struct Read<double> {
    [[nodiscard]] static ReadResult<double> from(const Value& v) { return read_f64(v); }
};
//! Any JSON value, held unchanged.
template <>
struct Read<Value> {
    [[nodiscard]] static ReadResult<Value> from(const Value& v) { return v; }
};

//! null reads as none; anything else as the inner type.
template <class T>
struct Read<std::optional<T>> {
    [[nodiscard]] static ReadResult<std::optional<T>> from(const Value& v) {
        if (v.is_null()) return std::optional<T>{};
        auto inner = read<T>(v);
        if (!inner) return std::unexpected(std::move(inner.error()));
        return std::optional<T>{std::move(*inner)};
    }
};

//! A JSON array whose elements are read as T; expectation "a sequence".
template <class T>
struct Read<std::vector<T>> {
    [[nodiscard]] static ReadResult<std::vector<T>> from(const Value& v) {
        if (!v.is_array()) return std::unexpected(invalid_type(v, "a sequence"));
        std::vector<T> out;
        out.reserve(v.size());
        for (const auto& element : v) {
            auto item = read<T>(element);
            if (!item) return std::unexpected(std::move(item.error()));
            out.push_back(std::move(*item));
        }
        return out;
    }
};

//! Reads `v` into `out`, for use inside field readers.
template <class T>
[[nodiscard]] ReadResult<void> assign(T& out, const Value& v) {
    auto r = read<T>(v);
    if (!r) return std::unexpected(std::move(r.error()));
    out = std::move(*r);
    return {};
}

// --- records and enumerations ---

//! One field of a record in declared order. Optional fields may be absent from the object form.
struct Field {
    std::string_view name;
    bool required = true;
};

using FieldReader = std::function<ReadResult<void>(size_t index, const Value& value)>;

//! Reads a record in object or array form (see the file comment). `expecting` is the record's text,
//! e.g. "struct RpcBlockhash"; the array form's shortage text appends " with N elements".
//! `read_field` is called with the field's index and its value.
[[nodiscard]] ReadResult<void> read_record(const Value& v, std::string_view expecting,
                                           std::span<const Field> fields, const FieldReader& read_field);

//! The array-form text: "<expecting> with 1 element" or "... with N elements".
std::string with_elements(std::string_view expecting, size_t n);

//! A tagged enumeration value: its variant name and its payload (null when given as a bare string).
struct Tagged {
    std::string name;
    const Value* payload;  //!< nullptr for the bare-string form
};

//! Splits an externally tagged enumeration: a string, or an object with exactly one key
//! ("invalid value: map, expected map with a single key"); anything else is
//! "invalid type: ..., expected string or map".
[[nodiscard]] ReadResult<Tagged> read_tagged(const Value& v);

//! A tagged enumeration value named by one of `variants`.
struct Variant {
    size_t index;          //!< position of the name in `variants`
    const Value* payload;  //!< nullptr for the bare-string form
};

//! read_tagged, then the name looked up in `variants` (byte for byte); an unknown name is the
//! unknown-variant error listing them all.
[[nodiscard]] ReadResult<Variant> read_variant(const Value& v, std::span<const std::string_view> variants);

//! The payload of a variant without data: absent or null; anything else is
//! "invalid type: ..., expected unit".
[[nodiscard]] ReadResult<void> read_unit_payload(const Value* payload);

//! Reads an enumeration without data; gives the index of the variant in `variants`.
[[nodiscard]] ReadResult<size_t> read_unit_enum(const Value& v, std::span<const std::string_view> variants);

}  // namespace zelora_json
