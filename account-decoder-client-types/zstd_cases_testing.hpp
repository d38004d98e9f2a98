#pragma once
// Test-only: the frames of tests/data/zstd_frames.json (written by tests/generators/zstd_frames.mjs
// with the zstd tool), and decoded content as the file describes it.

#include <sodium.h>

#include <cstdint>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/hex.hpp"

namespace zstd_testing {

//! A frame, the limit it is decoded under and the content expected.
struct Case {
    std::string name;
    std::vector<uint8_t> frame;
    size_t max_len = 0;
    std::string expected;  //!< as summary() gives it
};

//! The content's length and SHA-256 (libsodium) in hex, or "none".
inline std::string summary(const std::optional<std::vector<uint8_t>>& content) {
    if (!content) return "none";
    uint8_t digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, content->data(), content->size());
    return std::to_string(content->size()) + " " + velkor_test::to_hex(digest);
}

//! Every case of the file.
inline std::vector<Case> cases() {
    std::ifstream in(VELKOR_TEST_DATA_DIR "/zstd_frames.json");
    const auto data = nlohmann::json::parse(in);
    std::vector<Case> out;
    for (const auto& c : data["cases"]) {
        const auto& content = c["content"];
        out.push_back({c["name"].get<std::string>(), velkor_test::from_hex(c["frame"].get<std::string>()),
                       c["max_len"].get<size_t>(),
                       content.is_null() ? "none"
                                         : std::to_string(content["length"].get<size_t>()) + " " +
                                               content["sha256"].get<std::string>()});
    }
    return out;
}

}  // namespace zstd_testing
