#pragma once
// Helpers shared by the message and transaction encoders: every list on the wire carries a compact-u16
// length in front, so a list longer than 65535 cannot be written.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace zelora_program::message {

//! A list or byte sequence longer than a compact-u16 length can say.
struct EncodeError {
    //! "length larger than u16"
    [[nodiscard]] std::string display() const;
    //! LengthLargerThanU16
    [[nodiscard]] std::string debug() const;
    bool operator==(const EncodeError&) const = default;
};

inline constexpr size_t kMaxCompactLen = 0xffff;

//! Bytes the compact-u16 form of `len` takes (1 to 3), or the error above 65535.
std::expected<size_t, EncodeError> compact_len_size(size_t len);
//! Appends the compact-u16 form of `len`; `len` must have passed `compact_len_size`.
void write_compact_len(size_t len, std::vector<uint8_t>& out);
//! Appends `bytes` as is.
inline void write_bytes(std::span<const uint8_t> bytes, std::vector<uint8_t>& out) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

}  // namespace zelora_program::message
