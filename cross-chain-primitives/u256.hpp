#pragma once
// The 256-bit unsigned amount of cross-chain records. Held as 32 bytes, least significant first
// (the low 128-bit half little-endian, then the high half little-endian), so a 32-byte
// little-endian amount converts by copying.

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace zelora_cross_chain_primitives::types::u256 {

class U256 {
  public:
    constexpr U256() = default;
    constexpr explicit U256(uint64_t value) {
        for (size_t i = 0; i < 8; ++i) bytes_[i] = static_cast<uint8_t>(value >> (8 * i));
    }

    static constexpr U256 from_le_bytes(std::span<const uint8_t, 32> bytes) {
        U256 out;
        for (size_t i = 0; i < 32; ++i) out.bytes_[i] = bytes[i];
        return out;
    }
    constexpr const std::array<uint8_t, 32>& to_le_bytes() const { return bytes_; }

    //! The decimal digits: no sign, no leading zeros, no grouping; zero is "0".
    std::string display() const;
    //! Same as `display`.
    std::string debug() const { return display(); }

    bool operator==(const U256&) const = default;

  private:
    std::array<uint8_t, 32> bytes_{};
};

}  // namespace zelora_cross_chain_primitives::types::u256

// Prints the decimal digits; width, fill and alignment are not applied.
template <>
struct fmt::formatter<zelora_cross_chain_primitives::types::u256::U256> {
    constexpr auto parse(fmt::format_parse_context& ctx) {
        auto it = ctx.begin();
        while (it != ctx.end() && *it != '}') ++it;
        return it;
    }
    auto format(const zelora_cross_chain_primitives::types::u256::U256& value,
                fmt::format_context& ctx) const {
        const std::string digits = value.display();
        return std::copy(digits.begin(), digits.end(), ctx.out());
    }
};
