/*
 * Converts between bytes and base 58 text by repeated base conversion. encode_into reads the input
 * as one big-endian number and rewrites it in base 58 digits, and decode_into does the reverse;
 * both keep the running value little-endian in the caller's buffer and reverse it at the end.
 * Leading zero bytes and leading '1' characters map one to one, because the number itself drops
 * them. DecodeError carries the kind, the offending character and its byte index, and renders as a
 * message or as a record.
 */
#include "sdk/base58/base58.hpp"

#include <algorithm>
#include <array>

#include "sdk/debug-text/debug_text.hpp"

namespace zelora_base58 {
namespace {

constexpr std::string_view kAlphabet = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";

// Reverse lookup from an ASCII code to its digit value, -1 for characters outside the alphabet,
// built at compile time; callers reject codes of 128 and above before indexing.
constexpr std::array<int8_t, 128> make_digits() {
    std::array<int8_t, 128> digits{};
    digits.fill(-1);
    for (size_t i = 0; i < kAlphabet.size(); ++i)
        digits[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
    return digits;
}
constexpr auto kDigits = make_digits();

}  // namespace

std::string DecodeError::display() const {
    switch (kind) {
        case Kind::BufferTooSmall:
            return "buffer provided to decode base58 encoded string into was too small";
        case Kind::InvalidCharacter:
            return "provided string contained invalid character " +
                   zelora_debug::quoted_char(static_cast<unsigned char>(character)) + " at byte " +
                   std::to_string(index);
        case Kind::NonAsciiCharacter:
            return "provided string contained non-ascii character starting at byte " + std::to_string(index);
    }
    // Reached only for a kind value outside the enumerators.
    return {};
}

std::string DecodeError::debug() const {
    switch (kind) {
        case Kind::BufferTooSmall:
            return "BufferTooSmall";
        case Kind::InvalidCharacter: {
            const auto c = zelora_debug::quoted_char(static_cast<unsigned char>(character));
            const auto i = std::to_string(index);
            return zelora_debug::record("InvalidCharacter", {{"character", c}, {"index", i}});
        }
        case Kind::NonAsciiCharacter:
            return zelora_debug::record("NonAsciiCharacter", {{"index", std::to_string(index)}});
    }
    // Reached only for a kind value outside the enumerators.
    return {};
}

size_t encode_into(std::span<const uint8_t> bytes, std::span<char> out) {
    // Digits are accumulated little-endian in `out`, then reversed.
    size_t len = 0;
    for (uint8_t byte : bytes) {
        unsigned carry = byte;
        for (size_t j = 0; j < len; ++j) {
            // Multiplies the number held so far by 256 and adds the byte; each stored digit is
            // below 58, so carry stays small.
            carry += static_cast<unsigned>(out[j]) << 8;
            out[j] = static_cast<char>(carry % 58);
            carry /= 58;
        }
        // Digits beyond the current length extend the number; out must have room for them, which
        // encode provides by sizing with max_encoded_len.
        while (carry > 0) {
            out[len++] = static_cast<char>(carry % 58);
            carry /= 58;
        }
    }
    // For bytes 00 3a, the loop leaves digits 0 and 1 (58 is 1*58+0), this line adds one zero
    // digit for the leading zero byte, and mapping and reversal give "121".
    for (size_t i = 0; i < bytes.size() && bytes[i] == 0; ++i) out[len++] = 0;
    // Digit values become their alphabet characters in place, so out holds text from here on.
    for (size_t j = 0; j < len; ++j) out[j] = kAlphabet[static_cast<unsigned char>(out[j])];
    std::reverse(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(len));
    return len;
}

std::string encode(std::span<const uint8_t> bytes) {
    std::string out(max_encoded_len(bytes.size()), '\0');
    out.resize(encode_into(bytes, out));
    return out;
}

std::optional<DecodeError> find_invalid_character(std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Applies the same character checks as decode_into without decoding; a non-ASCII error
        // carries character 0.
        if (c >= 128) return DecodeError{DecodeError::Kind::NonAsciiCharacter, 0, i};
        if (kDigits[c] < 0) return DecodeError{DecodeError::Kind::InvalidCharacter, text[i], i};
    }
    return std::nullopt;
}

std::expected<size_t, DecodeError> decode_into(std::string_view text, std::span<uint8_t> out) {
    // Bytes are accumulated little-endian in `out`, then reversed.
    size_t len = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 128) return std::unexpected(DecodeError{DecodeError::Kind::NonAsciiCharacter, 0, i});
        const int digit = kDigits[c];
        if (digit < 0) {
            return std::unexpected(DecodeError{DecodeError::Kind::InvalidCharacter, text[i], i});
        }
        unsigned carry = static_cast<unsigned>(digit);
        for (size_t j = 0; j < len; ++j) {
            // Multiplies the bytes held so far by 58 and adds the digit, carrying into higher
            // bytes.
            carry += static_cast<unsigned>(out[j]) * 58;
            out[j] = static_cast<uint8_t>(carry & 0xff);
            carry >>= 8;
        }
        while (carry > 0) {
            // A full buffer ends the decode with out partly written, and the caller gets no
            // length.
            if (len == out.size()) return std::unexpected(DecodeError{DecodeError::Kind::BufferTooSmall});
            out[len++] = static_cast<uint8_t>(carry & 0xff);
            carry >>= 8;
        }
    }
    // Each leading '1' stands for a zero byte that the numeric loop cannot produce, since zero
    // digits in front add nothing to the number.
    for (size_t i = 0; i < text.size() && text[i] == '1'; ++i) {
        if (len == out.size()) return std::unexpected(DecodeError{DecodeError::Kind::BufferTooSmall});
        out[len++] = 0;
    }
    std::reverse(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(len));
    return len;
}

std::expected<std::vector<uint8_t>, DecodeError> decode(std::string_view text) {
    // Each character adds less than one byte, so the text's length always suffices.
    std::vector<uint8_t> out(text.size());
    auto len = decode_into(text, out);
    // On error no part of out is returned.
    if (!len) return std::unexpected(len.error());
    out.resize(*len);
    return out;
}

}  // namespace zelora_base58
