#pragma once
// Compact-u16 length prefix: the value in 7-bit groups, least significant first, the high bit of each
// byte set when another byte follows; one to three bytes for 0..65535. Every list on the wire carries
// one in front, so a list longer than 65535 cannot be written. Decoding accepts only the shortest form.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "sdk/base/stop.hpp"

namespace zelora_short_vec {

inline constexpr size_t kMaxLen = 0xffff;

enum class DecodeError { TooShort, Overflow, NotCanonical };

//! A list or byte sequence longer than a compact-u16 length can say.
struct EncodeError {
    //! "length larger than u16"
    [[nodiscard]] std::string display() const;
    //! LengthLargerThanU16
    [[nodiscard]] std::string debug() const;
    bool operator==(const EncodeError&) const = default;
};

//! Appends the compact form of `value`.
void encode_len(uint16_t value, std::vector<uint8_t>& out);
//! Reads a compact length from the front of `bytes`; gives the value and the number of bytes read.
[[nodiscard]] std::expected<std::pair<uint16_t, size_t>, DecodeError> decode_len(
    std::span<const uint8_t> bytes);

//! Exact wire size of a list of `len` elements whose encodings take `elements_size` bytes in all: the
//! compact length (1 to 3 bytes) plus the elements; the error above 65535 elements.
[[nodiscard]] std::expected<size_t, EncodeError> serialized_size(size_t len, size_t elements_size);

//! Writes `list` as its compact length followed by each element as `write_element(element, out)`
//! writes it. Encoders compute `serialized_size` first, so an over-long list here is the program's bug.
template <class List, class WriteElement>
void serialize(const List& list, std::vector<uint8_t>& out, WriteElement&& write_element) {
    VELKOR_ASSERT(list.size() <= kMaxLen, "length larger than u16");
    encode_len(static_cast<uint16_t>(list.size()), out);
    for (const auto& element : list) write_element(element, out);
}

//! A byte list: its compact length, then the bytes.
inline void serialize(std::span<const uint8_t> bytes, std::vector<uint8_t>& out) {
    VELKOR_ASSERT(bytes.size() <= kMaxLen, "length larger than u16");
    encode_len(static_cast<uint16_t>(bytes.size()), out);
    out.insert(out.end(), bytes.begin(), bytes.end());
}

}  // namespace zelora_short_vec
