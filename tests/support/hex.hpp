#pragma once
// Hex text of test vectors to bytes, and bytes to hex text to compare with them.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velkor_test {

//! The bytes of a text of hex digit pairs.
inline std::vector<uint8_t> from_hex(std::string_view hex) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    }
    return out;
}

//! Two lower-case hex digits per byte, in order.
inline std::string to_hex(std::span<const uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (uint8_t b : bytes) {
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

}  // namespace velkor_test
