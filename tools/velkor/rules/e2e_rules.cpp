/*
 * Conversions for the end-to-end test that do not talk to a node: SOL to lamports, token amount
 * text to u64, a saturating balance sum and a default error text.
 */
#include "tools/velkor/rules/e2e_rules.hpp"

#include <charconv>
#include <cmath>
#include <limits>

namespace velkor::e2e {

uint64_t lamports_from_sol(double sol) {
    const double lamports = sol * 1'000'000'000.0;
    // !(x > 0) is also true for NaN, which a plain x <= 0 test would let through to the cast.
    if (!(lamports > 0)) return 0;  // NaN too
    // 2^64 as a double: values at or above it, infinity included, cannot be cast to u64.
    if (lamports >= 18446744073709551616.0) return std::numeric_limits<uint64_t>::max();
    return static_cast<uint64_t>(lamports);
}

uint64_t token_amount(std::string_view text) {
    uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A sign, a leading space, trailing characters such as "12abc" and values above u64 all give
    // 0.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return 0;
    return value;
}

uint64_t expected_balance(uint64_t before, uint64_t deposit) {
    return deposit > std::numeric_limits<uint64_t>::max() - before ? std::numeric_limits<uint64_t>::max()
                                                                   : before + deposit;
}

std::string or_unknown(const std::optional<std::string>& error) { return error.value_or("unknown"); }

}  // namespace velkor::e2e
