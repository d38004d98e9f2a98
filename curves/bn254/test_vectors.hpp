/*
 * Parses the BN254 vector file once per process, when vectors() is first called, and converts
 * between hex text and bytes so results can be compared with the vectors' strings.
 */
#pragma once
// Test-only: the BN254 vectors of tests/data/bn254.json (written by tests/generators/bn254.mjs from
// @noble/curves), shared by the curve, point-type and BLS tests.

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

namespace zelora_bn254::testing {

inline const nlohmann::json& vectors() {
    // A function-local static runs its initializer once. If that initializer throws because the
    // file is missing, initialization is not complete, so the next call tries again.
    static const nlohmann::json data = [] {
        // VELKOR_TEST_DATA_DIR must be defined by the build as a string.
        std::ifstream in(std::string(VELKOR_TEST_DATA_DIR) + "/bn254.json");
        if (!in) throw std::runtime_error("cannot open bn254.json");
        return nlohmann::json::parse(in);
    }();
    return data;
}

inline std::vector<uint8_t> hex(const std::string& text) {
    // The byte count is half the text length, rounded down, so a trailing odd character is
    // ignored: "abc" gives one byte.
    std::vector<uint8_t> out(text.size() / 2);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<uint8_t>(std::stoul(text.substr(2 * i, 2), nullptr, 16));
    return out;
}

template <size_t N>
std::array<uint8_t, N> hex_array(const std::string& text) {
    const auto bytes = hex(text);
    // The length check comes after decoding, so a 66-character text asked for as N = 32 decodes to
    // 33 bytes and throws.
    if (bytes.size() != N) throw std::runtime_error("vector of the wrong size: " + text);
    std::array<uint8_t, N> out{};
    std::copy(bytes.begin(), bytes.end(), out.begin());
    return out;
}

template <class Bytes>
std::string to_hex(const Bytes& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes) {
        // The high nibble comes first and digits are lowercase, so 0xab becomes "ab".
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 0xf]);
    }
    return out;
}

}  // namespace zelora_bn254::testing
