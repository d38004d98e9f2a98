/*
 * Tests convert_endianness_64 and alt_bn128_addition against hand-built cases and the shared BN254
 * vectors. The endianness cases show each 32-byte chunk reversed on its own, with a shorter tail
 * chunk reversed by itself. The addition cases show three things: input is up to 128 bytes holding
 * two 64-byte uncompressed points, shorter input is padded with zero bytes that act as the
 * identity, and anything longer fails with AdditionError.
 */
#include "curves/bn254/target_arch.hpp"

#include <gtest/gtest.h>

#include "curves/bn254/test_vectors.hpp"

namespace zelora_bn254::target_arch {
namespace {

using zelora_bn254::testing::hex;
using zelora_bn254::testing::to_hex;
using zelora_bn254::testing::vectors;

TEST(ConvertEndianness64, reverses_each_32_byte_chunk) {
    struct Case {
        std::vector<uint8_t> input;
        std::vector<uint8_t> expected;
    };
    std::vector<uint8_t> forty(40);
    for (size_t i = 0; i < 40; ++i) forty[i] = static_cast<uint8_t>(i);
    std::vector<uint8_t> forty_expected(40);
    // The first 32 bytes, 0..31, come back as 31..0.
    for (size_t i = 0; i < 32; ++i) forty_expected[i] = static_cast<uint8_t>(31 - i);
    // The 8-byte tail, 32..39, is reversed alone: i = 32 expects 39, and i = 39 expects 32.
    for (size_t i = 32; i < 40; ++i) forty_expected[i] = static_cast<uint8_t>(39 - (i - 32));
    const Case cases[] = {
        {{}, {}},
        {{1, 2, 3}, {3, 2, 1}},
        {forty, forty_expected},
    };
    for (const auto& c : cases) EXPECT_EQ(convert_endianness_64(c.input), c.expected);

    // The array overload keeps the 64-byte type, so byte 0 must land at 31 and byte 32 at 63.
    std::array<uint8_t, 64> fixed{};
    fixed[0] = 0xaa;
    fixed[32] = 0xbb;
    const auto swapped = convert_endianness_64(fixed);
    EXPECT_EQ(swapped[31], 0xaa);
    EXPECT_EQ(swapped[63], 0xbb);
    // Swapping twice restores the input.
    EXPECT_EQ(convert_endianness_64(swapped), fixed);
}

TEST(AltBn128Addition, matches_the_vectors) {
    for (const auto& v : vectors()["g1"]["sums"]) {
        // Joining the two hex texts before decoding gives the 128-byte input that holds both
        // points.
        const auto input = hex(std::string(v["a"]) + std::string(v["b"]));
        const auto sum = alt_bn128_addition(input);
        ASSERT_TRUE(sum.has_value());
        EXPECT_EQ(to_hex(*sum), v["sum"].get<std::string>());
    }
}

TEST(AltBn128Addition, short_inputs_are_padded_with_identities) {
    const std::string p = vectors()["g1"]["points"][2]["uncompressed"];
    // Empty input is two identities, and their sum comes back as 64 zero bytes, which is 128 hex
    // zeros.
    EXPECT_EQ(to_hex(*alt_bn128_addition({})), std::string(128, '0'));
    EXPECT_EQ(to_hex(*alt_bn128_addition(hex(p))), p);
    // 96 bytes: the second point is P's x followed by zeros, which is not a point
    EXPECT_FALSE(alt_bn128_addition(hex(p + p.substr(0, 64))).has_value());
}

TEST(AltBn128Addition, refuses_long_input_and_invalid_points) {
    // 129 bytes is one past the limit and fails, while exactly 128 bytes is accepted.
    EXPECT_EQ(alt_bn128_addition(std::vector<uint8_t>(129, 0)), std::unexpected(AdditionError{}));
    EXPECT_TRUE(alt_bn128_addition(std::vector<uint8_t>(128, 0)).has_value());
    for (const auto& v : vectors()["g1"]["add_invalid"]) {
        EXPECT_FALSE(alt_bn128_addition(hex(v["input"])).has_value()) << v["name"];
    }
    // The error's debug text is just its type name.
    EXPECT_EQ(AdditionError{}.debug(), "AdditionError");
}

}  // namespace
}  // namespace zelora_bn254::target_arch
