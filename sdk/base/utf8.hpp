#pragma once
// UTF-8 of outside bytes. Texts that leave the program (error texts, log lines) are made from node
// replies, headers and library messages; whatever those bytes are, the texts must be valid UTF-8.
// Well-formed means shortest form, no surrogate (U+D800 to U+DFFF) and nothing above U+10FFFF.
// An ill-formed part becomes one U+FFFD: a byte that cannot start a sequence, or the longest start
// of a sequence that breaks off (the Unicode standard's "maximal subpart", as WHATWG decoders do).

#include <cstddef>
#include <string>
#include <string_view>

namespace zelora_base::utf8 {

inline constexpr char32_t kReplacement = 0xfffd;

//! One character read from the front of a text.
struct Decoded {
    char32_t code_point;  //!< kReplacement for an ill-formed part
    size_t length;        //!< bytes taken, at least 1
    bool valid;           //!< false for an ill-formed part
};

//! The character at the front of `bytes`, which must not be empty.
Decoded decode_front(std::string_view bytes);

//! Whether `bytes` is well-formed UTF-8 throughout.
bool is_valid(std::string_view bytes);

//! `bytes` with every ill-formed part replaced by U+FFFD; well-formed text comes back unchanged.
std::string to_valid(std::string_view bytes);

//! The longest front of `bytes` of at most `limit` bytes that ends between two characters.
std::string_view front(std::string_view bytes, size_t limit);

//! Appends the UTF-8 form of a code point; U+FFFD for a surrogate or a value above U+10FFFF.
void append(std::string& out, char32_t code_point);

}  // namespace zelora_base::utf8
