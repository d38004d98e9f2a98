#pragma once
// Base58 with the Bitcoin alphabet "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz":
// the bytes read as one big-endian number written in base 58, one leading '1' per leading zero byte;
// no checksum, prefix or padding.

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zelora_base58 {

//! Why a text failed to decode; the first failure met, left to right.
struct DecodeError {
    enum class Kind { BufferTooSmall, InvalidCharacter, NonAsciiCharacter };
    Kind kind;
    char character = 0;  //!< the offending character, for InvalidCharacter
    size_t index = 0;    //!< its byte position from 0, for InvalidCharacter and NonAsciiCharacter

    //! "buffer provided to decode base58 encoded string into was too small", ...
    [[nodiscard]] std::string display() const;
    //! BufferTooSmall, InvalidCharacter { character: '0', index: 3 }, NonAsciiCharacter { index: 3 }
    [[nodiscard]] std::string debug() const;
    bool operator==(const DecodeError&) const = default;
};

//! Longest text of `n` bytes (every byte 0xff, or all zero: one digit per byte at worst).
constexpr size_t max_encoded_len(size_t n) { return n == 0 ? 0 : n * 138 / 100 + 1; }

//! Writes the text of `bytes` into `out` (at least max_encoded_len(bytes.size()) long); returns its length.
size_t encode_into(std::span<const uint8_t> bytes, std::span<char> out);
//! The text of `bytes`.
std::string encode(std::span<const uint8_t> bytes);

//! The first character that `decode` refuses (outside the alphabet, or not ASCII), found in one pass;
//! none when there is none.
[[nodiscard]] std::optional<DecodeError> find_invalid_character(std::string_view text);

//! Decodes into `out`, failing when more than out.size() bytes would result; returns the decoded length.
[[nodiscard]] std::expected<size_t, DecodeError> decode_into(std::string_view text, std::span<uint8_t> out);
//! Decodes a text of any length.
[[nodiscard]] std::expected<std::vector<uint8_t>, DecodeError> decode(std::string_view text);

//! The N bytes of a fixed-size value's text: at most `max_text_len` characters (checked before anything
//! is decoded) that decode to exactly N bytes. The error is the decoder's, or none when the text or the
//! decoded value has the wrong length.
template <size_t N>
[[nodiscard]] std::expected<std::array<uint8_t, N>, std::optional<DecodeError>> decode_exact(
    std::string_view text, size_t max_text_len) {
    using Failure = std::unexpected<std::optional<DecodeError>>;
    if (text.size() > max_text_len) return Failure(std::nullopt);
    std::array<uint8_t, N> out{};
    const auto len = decode_into(text, out);
    if (!len) return Failure(len.error());
    if (*len != N) return Failure(std::nullopt);
    return out;
}

//! fmt support for a fixed-size value printed as its text, written by `T::write_base58` into at most
//! MaxLen characters; width, fill and alignment are not applied.
template <class T, size_t MaxLen>
struct TextFormatter {
    constexpr auto parse(fmt::format_parse_context& ctx) {
        auto it = ctx.begin();
        while (it != ctx.end() && *it != '}') ++it;
        return it;
    }
    auto format(const T& value, fmt::format_context& ctx) const {
        std::array<char, MaxLen> text;
        const size_t len = value.write_base58(text);
        return std::copy_n(text.data(), len, ctx.out());
    }
};

}  // namespace zelora_base58
