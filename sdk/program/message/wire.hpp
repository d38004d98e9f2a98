#pragma once
// Plain writers for encoders that lay out their own lists (the Solana transaction encoder); the
// list encoders of this library use zelora_short_vec::serialize.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "sdk/base/stop.hpp"
#include "sdk/short-vec/short_vec.hpp"

namespace zelora_program::message {

//! Appends the compact-u16 form of `len`, which must be at most 65535.
inline void write_compact_len(size_t len, std::vector<uint8_t>& out) {
    VELKOR_ASSERT(len <= zelora_short_vec::kMaxLen, "length larger than u16");
    zelora_short_vec::encode_len(static_cast<uint16_t>(len), out);
}

//! Appends `bytes` as is.
inline void write_bytes(std::span<const uint8_t> bytes, std::vector<uint8_t>& out) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

}  // namespace zelora_program::message
