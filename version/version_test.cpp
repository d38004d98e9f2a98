#include "version/version.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "sdk/json/json.hpp"

namespace zelora_version {
namespace {

TEST(Version, default_record) {
    const Version version{};
    EXPECT_EQ(version.display(), "2.1.6");
    EXPECT_EQ(version.commit, 0u);
    EXPECT_EQ(version.client, 3u);
}

// The feature-set field is the little-endian u32 of the identifier's first four bytes, here as the
// independent generator computed it (tests/generators/feature_set_id.mjs).
TEST(Version, feature_set_is_the_leading_identifier_bytes) {
    std::ifstream in(VELKOR_TEST_DATA_DIR "/feature_set_id.json");
    std::stringstream text;
    text << in.rdbuf();
    const auto value = zelora_json::parse(text.str());
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(Version{}.feature_set, value->at("feature_set").get<uint32_t>());
}

TEST(Version, display_shows_only_the_three_numbers) {
    EXPECT_EQ((Version{.major = 10, .minor = 0, .patch = 65535, .commit = 7, .feature_set = 1, .client = 0})
                  .display(),
              "10.0.65535");
}

}  // namespace
}  // namespace zelora_version
