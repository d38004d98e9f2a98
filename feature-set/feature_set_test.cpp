#include "feature-set/feature_set.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "sdk/json/json.hpp"

namespace zelora_feature_set {
namespace {

// Written by tests/generators/feature_set_id.mjs from the table with an independent base58 decoder
// and SHA-256.
zelora_json::Value known_answer() {
    std::ifstream in(VELKOR_TEST_DATA_DIR "/feature_set_id.json");
    std::stringstream text;
    text << in.rdbuf();
    auto value = zelora_json::parse(text.str());
    return value ? *value : zelora_json::Value{};
}

TEST(FeatureSet, table_holds_51_distinct_features) {
    EXPECT_EQ(feature_names().size(), 51u);
    EXPECT_EQ(known_answer().at("distinct"), 51);
}

TEST(FeatureSet, id_hashes_the_sorted_identifiers) {
    EXPECT_EQ(fmt::format("{}", id()), known_answer().at("id").get<std::string>());
}

}  // namespace
}  // namespace zelora_feature_set
