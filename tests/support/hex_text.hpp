#pragma once
// Bytes as lower-case hex text, to compare with the hex strings of test vectors.

#include <cstdint>
#include <span>
#include <string>

namespace velkor_test {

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
