/*
 * Renders a U256 as decimal text by repeated long division of its value by one billion.
 */
#include "cross-chain-primitives/u256.hpp"

#include <algorithm>

namespace zelora_cross_chain_primitives::types::u256 {

// Long division of eight 32-bit limbs by 10^9, collecting nine digits per step.
std::string U256::display() const {
    std::array<uint32_t, 8> limbs{};  // least significant first
    // Byte i lands in limb i / 4 at shift 8 * (i % 4); byte 9, for instance, fills bits 8 to 15 of
    // limb 2.
    for (size_t i = 0; i < 32; ++i) limbs[i / 4] |= static_cast<uint32_t>(bytes_[i]) << (8 * (i % 4));

    constexpr uint32_t kChunk = 1'000'000'000;
    std::string reversed;
    auto is_zero = [&] { return std::all_of(limbs.begin(), limbs.end(), [](uint32_t l) { return l == 0; }); };
    do {
        uint64_t remainder = 0;
        for (size_t i = limbs.size(); i-- > 0;) {
            // remainder is below 10^9, which is under 2^30, so shifting it up 32 bits stays within
            // 64 bits.
            const uint64_t current = (remainder << 32) | limbs[i];
            limbs[i] = static_cast<uint32_t>(current / kChunk);
            remainder = current % kChunk;
        }
        const bool last = is_zero();
        // Lower chunks always emit nine digits, keeping inner zeros; the final chunk stops once
        // its remainder is used up. For 1000000007 the first pass emits 7 and eight zeros, the
        // second emits 1, and reversing gives "1000000007".
        for (int d = 0; d < 9 && (!last || remainder != 0); ++d) {
            reversed += static_cast<char>('0' + remainder % 10);
            remainder /= 10;
        }
    } while (!is_zero());
    // Zero produces no digits: its only pass is the last chunk with remainder 0.
    if (reversed.empty()) return "0";
    return {reversed.rbegin(), reversed.rend()};
}

}  // namespace zelora_cross_chain_primitives::types::u256
