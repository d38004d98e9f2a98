/*
 * Checks U256 decimal rendering across the limb, 64-bit and 128-bit boundaries up to 2^256 - 1,
 * the fmt formatter ignoring format specs, and the little-endian byte layout.
 */
#include "cross-chain-primitives/u256.hpp"

#include <gtest/gtest.h>

namespace zelora_cross_chain_primitives::types::u256 {
namespace {

// Builds value * 2^(8 * index); with_byte(8, 1) is 2^64, one past UINT64_MAX.
U256 with_byte(size_t index, uint8_t value) {
    std::array<uint8_t, 32> bytes{};
    bytes[index] = value;
    return U256::from_le_bytes(bytes);
}

TEST(U256, displays_decimal) {
    std::array<uint8_t, 32> all_ones{};
    all_ones.fill(0xff);
    struct Case {
        U256 value;
        std::string_view decimal;
    };
    const Case cases[] = {
        {U256{}, "0"},
        {U256(1), "1"},
        {U256(1'000'000'000), "1000000000"},
        {U256(1'000'000'007), "1000000007"},
        {U256(UINT64_MAX), "18446744073709551615"},
        {with_byte(8, 1), "18446744073709551616"},                      // 2^64
        {with_byte(16, 1), "340282366920938463463374607431768211456"},  // 2^128: lowest bit of the high half
        {U256::from_le_bytes(all_ones),
         "115792089237316195423570985008687907853269984665640564039457584007913129639935"},  // 2^256 - 1
    };
    for (const auto& c : cases) EXPECT_EQ(c.value.display(), c.decimal);
}

TEST(U256, formatting_ignores_width_and_fill) {
    // The formatter's parse skips the spec, so neither padding to width 10 nor centering with '*'
    // happens.
    EXPECT_EQ(fmt::format("[{:>10}]", U256(42)), "[42]");
    EXPECT_EQ(fmt::format("[{:*^8}]", U256{}), "[0]");
}

TEST(U256, bytes_are_little_endian) {
    const U256 value(0x0102030405060708);
    // The 64-bit constructor writes the low byte first and leaves bytes 8 through 31 zero.
    const auto& bytes = value.to_le_bytes();
    EXPECT_EQ(bytes[0], 0x08);
    EXPECT_EQ(bytes[7], 0x01);
    EXPECT_EQ(bytes[8], 0x00);
    EXPECT_EQ(U256::from_le_bytes(bytes), value);
}

}  // namespace
}  // namespace zelora_cross_chain_primitives::types::u256
