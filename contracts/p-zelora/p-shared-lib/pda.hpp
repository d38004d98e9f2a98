#pragma once
// Program-derived addresses as the bridge clients use them: seeds in order (texts as their ASCII
// bytes, keys and hashes as their raw 32 bytes, integers little-endian); only the address is kept,
// never the bump.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

#include "sdk/pubkey/pubkey.hpp"

namespace p_shared_lib::pda {

//! The address derived under `program_id` from `seeds`, in order.
zelora_pubkey::Pubkey derive_address(const zelora_pubkey::Pubkey& program_id,
                                     std::initializer_list<std::span<const uint8_t>> seeds);

//! A text seed: its bytes, no terminator.
inline std::span<const uint8_t> text(std::string_view seed) { return zelora_pubkey::seed_bytes(seed); }

//! A u32 seed: its 4 bytes little-endian.
inline std::array<uint8_t, 4> u32_le(uint32_t value) {
    return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
            static_cast<uint8_t>(value >> 24)};
}

//! A u64 seed: its 8 bytes little-endian.
inline std::array<uint8_t, 8> u64_le(uint64_t value) {
    std::array<uint8_t, 8> bytes;
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    return bytes;
}

}  // namespace p_shared_lib::pda
