/*
 * Checks the system instruction wire form against hand-built bytes and the budgeted decoder
 * against truncated, over-budget, unknown-tag and bad UTF-8 inputs. Small helpers make
 * one-byte-filled keys, little-endian u64s and concatenations, so every expected byte string is
 * spelled out field by field. Each wire case is both serialized and decoded, so the two directions
 * must agree, and a separate test pins the system program id to the all-zero key.
 */
#include "sdk/program/system-instruction/system_instruction.hpp"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <string>
#include <vector>

#include "sdk/program/system-instruction/system_program.hpp"

namespace {

using namespace zelora_program::system_instruction;
using Bytes = std::vector<uint8_t>;

// A key of 32 equal bytes; key(n) and key_bytes(n) describe the same key, once as a Pubkey and
// once as raw bytes.
Pubkey key(uint8_t fill) {
    std::array<uint8_t, 32> bytes;
    bytes.fill(fill);
    return Pubkey(bytes);
}

// Mirrors the Writer's u64, so le64(1) is 01 followed by seven zeros.
Bytes le64(uint64_t v) {
    Bytes out;
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return out;
}

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes key_bytes(uint8_t fill) { return Bytes(32, fill); }

TEST(SystemInstruction, transfer_builds_the_system_program_call) {
    const auto ix = transfer(key(1), key(2), 1'000'000);
    // The default Pubkey is the all-zero key, which is the system program id.
    EXPECT_EQ(ix.program_id, Pubkey{});
    EXPECT_TRUE(zelora_program::system_program::check_id(ix.program_id));
    ASSERT_EQ(ix.accounts.size(), 2u);
    EXPECT_EQ(ix.accounts[0], (zelora_instruction::InstructionAccount{key(1), true, true}));
    EXPECT_EQ(ix.accounts[1], (zelora_instruction::InstructionAccount{key(2), false, true}));
    // 1'000'000 is 0x0F4240, hence 40 42 0f and five zeros after tag 2.
    EXPECT_EQ(ix.data, (Bytes{0x02, 0, 0, 0, 0x40, 0x42, 0x0f, 0, 0, 0, 0, 0}));
}

TEST(SystemProgram, check_id_only_for_all_zero_key) {
    std::array<uint8_t, 32> bytes{};
    EXPECT_TRUE(zelora_program::system_program::check_id(Pubkey(bytes)));
    // Changing any one byte is enough for the key to stop being the system program id.
    bytes[31] = 1;
    EXPECT_FALSE(zelora_program::system_program::check_id(Pubkey(bytes)));
}

// Each variant's wire bytes, written out field by field.
TEST(SystemInstruction, wire_bytes_of_every_variant) {
    struct Case {
        SystemInstruction instruction;
        Bytes bytes;
    };
    // The seeded cases cover a four-byte seed, a two-byte seed, an empty seed that still takes its
    // eight-byte zero length, and a two-byte UTF-8 seed.
    const std::vector<Case> cases = {
        {CreateAccount{7, 9, key(3)}, cat({{0, 0, 0, 0}, le64(7), le64(9), key_bytes(3)})},
        {Assign{key(4)}, cat({{1, 0, 0, 0}, key_bytes(4)})},
        {Transfer{0x0102030405060708}, {2, 0, 0, 0, 8, 7, 6, 5, 4, 3, 2, 1}},
        {CreateAccountWithSeed{key(1), "seed", 5, 6, key(2)},
         cat({{3, 0, 0, 0}, key_bytes(1), le64(4), {'s', 'e', 'e', 'd'}, le64(5), le64(6), key_bytes(2)})},
        {NonceAdvance{}, {4, 0, 0, 0}},
        {NonceWithdraw{11}, cat({{5, 0, 0, 0}, le64(11)})},
        {NonceInitialize{key(5)}, cat({{6, 0, 0, 0}, key_bytes(5)})},
        {NonceAuthorize{key(6)}, cat({{7, 0, 0, 0}, key_bytes(6)})},
        {Allocate{100}, cat({{8, 0, 0, 0}, le64(100)})},
        {AllocateWithSeed{key(1), "ab", 3, key(2)},
         cat({{9, 0, 0, 0}, key_bytes(1), le64(2), {'a', 'b'}, le64(3), key_bytes(2)})},
        {AssignWithSeed{key(1), "", key(2)}, cat({{10, 0, 0, 0}, key_bytes(1), le64(0), key_bytes(2)})},
        {TransferWithSeed{12, "\xc3\xa9", key(8)},
         cat({{11, 0, 0, 0}, le64(12), le64(2), {0xc3, 0xa9}, key_bytes(8)})},
        {NonceUpgrade{}, {12, 0, 0, 0}},
    };
    // Tag 4 plus 8 per u64, 32 per key, and 8 plus its bytes per text: CreateAccountWithSeed is
    // 4+32+8+8+8+32 = 92 plus its 4 seed bytes.
    const std::vector<size_t> sizes = {52, 36, 12, 92 + 4, 4, 12, 36, 36, 12, 84 + 2, 76, 52 + 2, 4};
    // Fails when an alternative is added without a matching case, keeping every tag covered.
    ASSERT_EQ(cases.size(), std::variant_size_v<SystemInstruction>);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(serialize(cases[i].instruction), cases[i].bytes);
        EXPECT_EQ(cases[i].bytes.size(), sizes[i]);
        // 1232 is larger than every encoding here, so only the bytes decide the result.
        EXPECT_EQ(deserialize_limited(cases[i].bytes, 1232), cases[i].instruction);
    }
}

TEST(SystemInstruction, limited_decoding) {
    // A length of the largest u64 must be refused by the budget test before any string is built.
    const uint64_t kHuge = std::numeric_limits<uint64_t>::max();
    struct Case {
        std::string name;
        Bytes data;
        uint64_t limit;
        std::optional<SystemInstruction> expected;
    };
    // Tag 3 and the base key take 36 bytes, so 44 bytes are spent once the seed length has been
    // read.
    const Bytes seed_prefix = cat({{3, 0, 0, 0}, key_bytes(1)});
    const auto with_seed_len = [&](uint64_t len, Bytes text) { return cat({seed_prefix, le64(len), text}); };
    const Bytes full_seeded = cat({with_seed_len(1, {'x'}), le64(5), le64(6), key_bytes(2)});
    // Tag 260 (04 01 00 00) shows all four tag bytes are read. A 12-byte Transfer decodes with
    // limit 12 but not 11. With 44 bytes spent, 12320 - 44 remain, so a seed length one above that
    // fails even though 12320 bytes of data follow. A length of 10 with only 2 bytes present fails
    // on the data instead.
    const std::vector<Case> cases = {
        {"advance nonce", {4, 0, 0, 0}, 12320, NonceAdvance{}},
        {"trailing bytes ignored", {4, 0, 0, 0, 9, 9, 9}, 12320, NonceAdvance{}},
        {"three bytes", {4, 0, 0}, 12320, std::nullopt},
        {"empty", {}, 12320, std::nullopt},
        {"tag 13", {13, 0, 0, 0}, 12320, std::nullopt},
        {"tag above u8", {4, 1, 0, 0}, 12320, std::nullopt},
        {"truncated field", {2, 0, 0, 0, 1, 2, 3}, 12320, std::nullopt},
        {"budget exactly enough", {2, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}, 12, Transfer{1}},
        {"budget one short", {2, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}, 11, std::nullopt},
        {"budget smaller than tag", {4, 0, 0, 0}, 3, std::nullopt},
        {"seeded account", full_seeded, 12320, CreateAccountWithSeed{key(1), "x", 5, 6, key(2)}},
        {"text length beyond every budget", with_seed_len(kHuge, {}), 12320, std::nullopt},
        {"text length beyond the budget left", with_seed_len(12320 - 44 + 1, Bytes(12320, 'a')), 12320,
         std::nullopt},
        {"text length beyond the data", with_seed_len(10, {'a', 'b'}), 12320, std::nullopt},
        {"invalid UTF-8 byte", cat({with_seed_len(1, {0xff}), le64(5), le64(6), key_bytes(2)}), 12320,
         std::nullopt},
        {"overlong UTF-8", cat({with_seed_len(2, {0xc0, 0x80}), le64(5), le64(6), key_bytes(2)}), 12320,
         std::nullopt},
        {"UTF-8 surrogate", cat({with_seed_len(3, {0xed, 0xa0, 0x80}), le64(5), le64(6), key_bytes(2)}),
         12320, std::nullopt},
        {"cut UTF-8 sequence", cat({with_seed_len(1, {0xe2}), le64(5), le64(6), key_bytes(2)}), 12320,
         std::nullopt},
        {"four-byte UTF-8", cat({with_seed_len(4, {0xf0, 0x9f, 0x98, 0x80}), le64(5), le64(6), key_bytes(2)}),
         12320, CreateAccountWithSeed{key(1), "\xf0\x9f\x98\x80", 5, 6, key(2)}},
    };
    for (const auto& c : cases) {
        // The name is printed so a failing case can be identified.
        EXPECT_EQ(deserialize_limited(c.data, c.limit), c.expected) << c.name;
    }
}

}  // namespace
