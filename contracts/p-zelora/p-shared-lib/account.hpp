#pragma once
// The 256-bit amount that the bridge programs keep in their accounts.

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>

#include "cross-chain-primitives/u256.hpp"

namespace p_shared_lib::account {

__extension__ typedef unsigned __int128 u128;

static_assert(std::endian::native == std::endian::little, "account layouts are read in place");

// An unsigned 256-bit integer held as 32 bytes little-endian (byte 0 least significant) at a 16-byte
// aligned address, as the bridge programs store amounts. Held as two 128-bit halves, low half first,
// so that the 128-bit view is the storage itself.
struct alignas(16) AlignedU256 {
    std::array<u128, 2> halves{};

    //! The value of 32 little-endian bytes, such as an amount field of account data.
    static AlignedU256 from_le_bytes(std::span<const uint8_t, 32> bytes) {
        AlignedU256 value;
        std::memcpy(value.halves.data(), bytes.data(), bytes.size());
        return value;
    }
    //! The 32 little-endian bytes.
    [[nodiscard]] std::array<uint8_t, 32> to_le_bytes() const {
        std::array<uint8_t, 32> bytes;
        std::memcpy(bytes.data(), halves.data(), bytes.size());
        return bytes;
    }
    //! The same value as a general 256-bit amount.
    [[nodiscard]] zelora_cross_chain_primitives::types::u256::U256 to_u256() const;
    //! The 32 bytes seen as two 128-bit integers, low half first.
    [[nodiscard]] std::span<const u128, 2> as_u128_slice() const { return halves; }

    bool operator==(const AlignedU256&) const = default;
};

static_assert(sizeof(AlignedU256) == 32 && alignof(AlignedU256) == 16);

}  // namespace p_shared_lib::account
