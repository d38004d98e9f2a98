/*
 * Tests AlignedU256: byte-to-decimal round trips, which 128-bit half holds which bytes, and
 * 16-byte alignment inside an enclosing struct.
 */
#include "contracts/p-zelora/p-shared-lib/account.hpp"

#include <gtest/gtest.h>

#include <cstddef>

namespace p_shared_lib::account {
namespace {

// Sets one byte to place a value at a chosen power of 256.
std::array<uint8_t, 32> with_byte(size_t index, uint8_t value) {
    std::array<uint8_t, 32> bytes{};
    bytes[index] = value;
    return bytes;
}

TEST(AlignedU256, converts_little_endian_bytes_to_decimal) {
    struct Case {
        std::array<uint8_t, 32> bytes;
        const char* decimal;
    };
    std::array<uint8_t, 32> all_ff;
    all_ff.fill(0xff);
    // A 1 at byte 16 is 2^128, the lowest bit of the high half. All 0xff is 2^256 − 1.
    const Case cases[] = {
        {{}, "0"},
        {with_byte(0, 1), "1"},
        {with_byte(16, 1), "340282366920938463463374607431768211456"},
        {all_ff, "115792089237316195423570985008687907853269984665640564039457584007913129639935"},
    };
    for (const auto& c : cases) {
        const AlignedU256 value = AlignedU256::from_le_bytes(c.bytes);
        EXPECT_EQ(value.to_u256().display(), c.decimal);
        EXPECT_EQ(value.to_le_bytes(), c.bytes);
    }
}

TEST(AlignedU256, u128_view_is_low_half_first) {
    const AlignedU256 two_to_128 = AlignedU256::from_le_bytes(with_byte(16, 1));
    const auto halves = two_to_128.as_u128_slice();
    EXPECT_TRUE(halves[0] == 0);
    EXPECT_TRUE(halves[1] == 1);

    auto bytes = with_byte(0, 0x34);
    bytes[1] = 0x12;
    // Bytes 34 12 read low byte first give 0x1234 in the low half.
    EXPECT_TRUE(AlignedU256::from_le_bytes(bytes).as_u128_slice()[0] == 0x1234);
}

TEST(AlignedU256, is_held_at_a_16_byte_aligned_address) {
    struct Holder {
        uint8_t tag;
        AlignedU256 amount;
    };
    // The one-byte tag is padded out, so the amount starts at offset 16.
    EXPECT_EQ(offsetof(Holder, amount), 16u);
    Holder holders[3]{};
    // Checked across array elements too, since each element's amount is aligned only if the
    // holder's size is a multiple of 16.
    for (const auto& h : holders) EXPECT_EQ(reinterpret_cast<uintptr_t>(&h.amount) % 16, 0u);
}

}  // namespace
}  // namespace p_shared_lib::account
