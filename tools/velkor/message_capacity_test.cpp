#include "tools/velkor/message_capacity.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace velkor {
namespace {

using zelora_instruction::Instruction;
using zelora_instruction::InstructionAccount;
using zelora_pubkey::Pubkey;

// A key of its own for each number.
Pubkey key(uint32_t n) {
    std::array<uint8_t, 32> bytes{};
    for (size_t i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(n >> (8 * i));
    bytes[31] = 0xA5;
    return Pubkey(bytes);
}

// One instruction of program key(0) over `accounts` distinct keys (from key(2)), `signers` of them signers.
Instruction with_accounts(size_t accounts, size_t signers = 0, size_t data = 0) {
    Instruction ix{key(0), {}, std::vector<uint8_t>(data, 7)};
    for (size_t i = 0; i < accounts; ++i)
        ix.accounts.push_back({key(static_cast<uint32_t>(i + 2)), i < signers, true});
    return ix;
}

TEST(MessageCapacity, measures_keys_signers_and_lists) {
    struct Case {
        const char* name;
        std::vector<Instruction> instructions;
        std::optional<std::string> expected;
    };
    const Pubkey payer = key(1);
    // Payer and program are two keys: 254 more make 256.
    const std::vector<Case> cases = {
        {"empty", {}, std::nullopt},
        {"small", {with_accounts(3, 0, 40)}, std::nullopt},
        {"256 keys", {with_accounts(254)}, std::nullopt},
        {"257 keys", {with_accounts(255)}, "257 account keys"},
        {"a key named twice counts once", {with_accounts(254), with_accounts(254)}, std::nullopt},
        {"255 signers", {with_accounts(254, 254)}, std::nullopt},
        {"65535 data bytes", {with_accounts(1, 0, 65535)}, std::nullopt},
        {"65536 data bytes", {with_accounts(1, 0, 65536)}, "an instruction of 65536 data bytes"},
        {"65536 accounts", {with_accounts(65536)}, "an instruction of 65536 accounts"},
        {"65536 instructions", std::vector<Instruction>(65536, with_accounts(0)), "65536 instructions"},
    };
    for (const Case& c : cases) EXPECT_EQ(message_overflow(c.instructions, payer), c.expected) << c.name;
}

TEST(MessageCapacity, more_than_255_signers_overflow) {
    // The payer and 254 or 255 signer accounts, the program being one of them: 255 or 256 keys.
    Instruction ix = with_accounts(254, 254);
    ix.program_id = key(2);
    EXPECT_EQ(message_overflow(std::vector<Instruction>{ix}, key(1)), std::nullopt);
    ix = with_accounts(255, 255);
    ix.program_id = key(2);
    EXPECT_EQ(message_overflow(std::vector<Instruction>{ix}, key(1)), "256 signers");
}

}  // namespace
}  // namespace velkor
