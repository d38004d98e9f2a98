#include "tools/velkor/duration.hpp"

#include <cstdint>

#include <fmt/format.h>

namespace velkor {

namespace {

// `whole` then, when `fraction` (of `digits` digits) is not zero, a point and its digits without
// trailing zeros, then `unit`.
std::string with_fraction(uint64_t whole, uint64_t fraction, int digits, const char* unit) {
    std::string out = std::to_string(whole);
    if (fraction != 0) {
        std::string part = fmt::format("{:0{}}", fraction, digits);
        while (part.back() == '0') part.pop_back();
        out += "." + part;
    }
    return out + unit;
}

}  // namespace

std::string duration_text(Duration duration) {
    const uint64_t ns = duration.count() > 0 ? static_cast<uint64_t>(duration.count()) : 0;
    if (ns >= 1'000'000'000) return with_fraction(ns / 1'000'000'000, ns % 1'000'000'000, 9, "s");
    if (ns >= 1'000'000) return with_fraction(ns / 1'000'000, ns % 1'000'000, 6, "ms");
    if (ns >= 1'000) return with_fraction(ns / 1'000, ns % 1'000, 3, "\xc2\xb5s");
    return std::to_string(ns) + "ns";
}

}  // namespace velkor
