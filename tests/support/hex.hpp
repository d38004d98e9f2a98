#pragma once
// Hex text of test vectors to bytes.

#include <cstdint>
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

}  // namespace velkor_test
