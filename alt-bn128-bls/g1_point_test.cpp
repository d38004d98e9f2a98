#include "alt-bn128-bls/g1_point.hpp"

#include <gtest/gtest.h>

#include "curves/bn254/test_vectors.hpp"

namespace zelora_alt_bn128_bls::g1_point {
namespace {

using zelora_bn254::testing::hex_array;
using zelora_bn254::testing::to_hex;
using zelora_bn254::testing::vectors;

G1Point point(const std::string& h) { return G1Point{hex_array<64>(h)}; }
G1CompressedPoint compressed(const std::string& h) { return G1CompressedPoint{hex_array<32>(h)}; }

TEST(G1Point, converts_both_ways) {
    for (const auto& v : vectors()["g1"]["points"]) {
        EXPECT_EQ(G1CompressedPoint::try_from(point(v["uncompressed"])), compressed(v["compressed"]));
        EXPECT_EQ(G1Point::try_from(compressed(v["compressed"])), point(v["uncompressed"]));
    }
}

TEST(G1Point, conversion_failures_carry_their_own_variant) {
    for (const auto& v : vectors()["g1"]["decompress_invalid"]) {
        EXPECT_EQ(G1Point::try_from(compressed(v["compressed"])),
                  std::unexpected(PointConversionError::G1Decompression));
    }
    for (const auto& v : vectors()["g1"]["compress_invalid"]) {
        EXPECT_EQ(G1CompressedPoint::try_from(point(v["uncompressed"])),
                  std::unexpected(PointConversionError::G1Compression));
    }
    EXPECT_EQ(debug(PointConversionError::G1Compression), "G1Compression");
}

TEST(G1Point, adds) {
    for (const auto& v : vectors()["g1"]["sums"]) {
        EXPECT_EQ(G1Point::checked_add(point(v["a"]), point(v["b"])), point(v["sum"]));
        EXPECT_EQ(point(v["a"]) + point(v["b"]), point(v["sum"]));
    }
    const std::string off_curve = vectors()["g1"]["add_invalid"][0]["input"];
    EXPECT_EQ(G1Point::checked_add(point(off_curve.substr(0, 128)), G1Point{}), std::nullopt);
}

TEST(G1PointDeathTest, plus_stops_on_points_off_the_curve) {
    const std::string off_curve = vectors()["g1"]["add_invalid"][0]["input"];
    EXPECT_DEATH(static_cast<void>(point(off_curve.substr(0, 128)) + G1Point{}), "G1 addition");
}

}  // namespace
}  // namespace zelora_alt_bn128_bls::g1_point
