#pragma once
// Test helpers for the instruction builders' tests (not used by the libraries themselves).

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "sdk/instruction/instruction.hpp"
#include "sdk/pubkey/pubkey.hpp"

namespace p_shared_lib::testing {

//! A key of 32 equal bytes.
inline zelora_pubkey::Pubkey key_of(uint8_t fill) {
    std::array<uint8_t, 32> bytes;
    bytes.fill(fill);
    return zelora_pubkey::Pubkey(bytes);
}

struct Row {
    zelora_pubkey::Pubkey key;
    bool signer;
    bool writable;
};

//! The instruction's accounts are exactly `rows`, in order, with their flags.
inline void expect_accounts(const zelora_instruction::Instruction& ix, std::initializer_list<Row> rows) {
    ASSERT_EQ(ix.accounts.size(), rows.size());
    size_t i = 0;
    for (const Row& row : rows) {
        const auto& account = ix.accounts[i];
        EXPECT_EQ(account.pubkey, row.key) << "account " << i;
        EXPECT_EQ(account.is_signer, row.signer) << "account " << i;
        EXPECT_EQ(account.is_writable, row.writable) << "account " << i;
        ++i;
    }
}

//! Bytes [begin, begin + n) of `data`.
inline std::vector<uint8_t> slice(const std::vector<uint8_t>& data, size_t begin, size_t n) {
    EXPECT_LE(begin + n, data.size());
    if (begin + n > data.size()) return {};
    return {data.begin() + static_cast<std::ptrdiff_t>(begin),
            data.begin() + static_cast<std::ptrdiff_t>(begin + n)};
}

inline std::vector<uint8_t> bytes_of(std::span<const uint8_t> bytes) { return {bytes.begin(), bytes.end()}; }

}  // namespace p_shared_lib::testing
