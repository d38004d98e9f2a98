/*
 * Renders a duration as debug text in the largest unit holding at least one whole, with the
 * remainder as a decimal fraction stripped of trailing zeros.
 */
#include "runtime/duration.hpp"

#include <cstdint>

namespace velkor_runtime {

namespace {

// `whole` units, then the fraction of `digits` digits without its trailing zeros.
std::string with_fraction(uint64_t whole, uint64_t fraction, int digits, const char* unit) {
    std::string text = std::to_string(whole);
    // With a zero fraction no point is printed, so 3s stays "3s".
    if (fraction != 0) {
        std::string frac = std::to_string(fraction);
        // Left-pads to digits so place value survives: 12ns past 3s becomes "000000012", giving
        // 3.000000012s; 1500ms gives "500000000", trimmed to "5".
        frac.insert(0, static_cast<size_t>(digits) - frac.size(), '0');
        while (frac.back() == '0') frac.pop_back();
        text += '.';
        text += frac;
    }
    text += unit;
    return text;
}

}  // namespace

std::string duration_debug(std::chrono::nanoseconds duration) {
    // Negative counts clamp to zero and print as 0ns.
    const uint64_t ns = duration.count() < 0 ? 0 : static_cast<uint64_t>(duration.count());
    if (ns >= 1'000'000'000) return with_fraction(ns / 1'000'000'000, ns % 1'000'000'000, 9, "s");
    if (ns >= 1'000'000) return with_fraction(ns / 1'000'000, ns % 1'000'000, 6, "ms");
    if (ns >= 1'000) return with_fraction(ns / 1'000, ns % 1'000, 3, "µs");
    return std::to_string(ns) + "ns";
}

}  // namespace velkor_runtime
