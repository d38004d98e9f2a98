#pragma once
// The fixed-size byte values of the bank's records, and the little-endian reader of the account
// fields the simulator takes from account data (the bank's merkle-root state, the bridge's
// withdrawal request, token accounts).

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace velkor::bank {

//! A 32-byte value: a merkle root or proof hash, a withdrawal nonce, an origin-mint hash.
using Bytes32 = std::array<uint8_t, 32>;

//! The u64 little-endian at `offset`; `data` must hold the 8 bytes from there.
inline uint64_t read_u64_le(std::span<const uint8_t> data, size_t offset) {
    uint64_t value = 0;
    for (size_t i = 0; i < 8; ++i) value |= uint64_t{data[offset + i]} << (8 * i);
    return value;
}

}  // namespace velkor::bank
