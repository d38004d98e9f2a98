#include "alt-bn128-bls/g2_point.hpp"

#include <gtest/gtest.h>

#include "curves/bn254/test_vectors.hpp"

namespace zelora_alt_bn128_bls::g2_point {
namespace {

using zelora_bn254::testing::hex_array;
using zelora_bn254::testing::vectors;

G2Point point(const std::string& h) { return G2Point{hex_array<128>(h)}; }
G2CompressedPoint compressed(const std::string& h) { return G2CompressedPoint{hex_array<64>(h)}; }

TEST(G2Point, converts_both_ways) {
    for (const auto& v : vectors()["g2"]["points"]) {
        EXPECT_EQ(G2CompressedPoint::try_from(point(v["uncompressed"])), compressed(v["compressed"]));
        EXPECT_EQ(G2Point::try_from(compressed(v["compressed"])), point(v["uncompressed"]));
    }
}

TEST(G2Point, conversion_failures_carry_their_own_variant) {
    for (const auto& v : vectors()["g2"]["decompress_invalid"]) {
        EXPECT_EQ(G2Point::try_from(compressed(v["compressed"])),
                  std::unexpected(PointConversionError::G2Decompression));
    }
    for (const auto& v : vectors()["g2"]["compress_invalid"]) {
        EXPECT_EQ(G2CompressedPoint::try_from(point(v["uncompressed"])),
                  std::unexpected(PointConversionError::G2Compression));
    }
}

TEST(G2Point, checked_add_matches_the_vectors) {
    for (const auto& v : vectors()["g2"]["sums"]) {
        EXPECT_EQ(G2Point::checked_add(point(v["a"]), point(v["b"])), point(v["sum"]));
    }
}

TEST(G2Point, checked_add_refuses_the_all_zero_identity_and_points_outside_the_subgroup) {
    const G2Point p = point(vectors()["g2"]["points"][2]["uncompressed"]);
    const G2Point outside = point(vectors()["g2"]["outside_subgroup"][0]["uncompressed"]);
    EXPECT_EQ(G2Point::checked_add(p, G2Point{}), std::nullopt);
    EXPECT_EQ(G2Point::checked_add(G2Point{}, p), std::nullopt);
    EXPECT_EQ(G2Point::checked_add(G2Point{}, G2Point{}), std::nullopt);
    EXPECT_EQ(G2Point::checked_add(p, outside), std::nullopt);
    EXPECT_EQ(G2Point::checked_add(outside, p), std::nullopt);
}

TEST(G2Point, checked_add_rebuilds_each_operand_from_x_and_root_flag) {
    const auto& points = vectors()["g2"]["points"];
    // An operand whose y carries the infinity flag is read as the identity, which is valid.
    const G2Point flagged_infinity = point(vectors()["g2"]["compress_extra"][0]["uncompressed"]);
    const G2Point q = point(points[4]["uncompressed"]);
    EXPECT_EQ(G2Point::checked_add(flagged_infinity, q), q);
    // y replaced by a value of the same root flag: the operand is rebuilt as the original point.
    for (size_t i = 2; i < points.size(); ++i) {
        const std::string c = points[i]["compressed"];
        if (std::stoul(c.substr(0, 2), nullptr, 16) & 0x80) continue;
        std::string forged =
            std::string(points[i]["uncompressed"]).substr(0, 128) + std::string(127, '0') + "1";
        EXPECT_EQ(G2Point::checked_add(point(forged), q),
                  G2Point::checked_add(point(points[i]["uncompressed"]), q));
        return;
    }
    FAIL() << "no vector with the smaller root";
}

}  // namespace
}  // namespace zelora_alt_bn128_bls::g2_point
