/*
 * Tests legacy message compilation and wire encoding. A table of small cases checks key order,
 * header counts and instruction positions. Other tests check that key order ignores account order,
 * that the blockhash is kept, the layout of empty and minimal messages, and compact-u16 length
 * prefixes. The limits are 255 per header count, 256 keys and 65535 per list. They are checked
 * both as stops in death tests and as error values through the try forms, and where everything
 * fits the try forms must give the same message and bytes.
 */
#include "sdk/program/message/legacy.hpp"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "sdk/program/message/compiled_keys.hpp"

namespace {

using zelora_hash::Hash;
using zelora_instruction::Instruction;
using zelora_instruction::InstructionAccount;
using zelora_program::message::MessageHeader;
using zelora_program::message::compiled_keys::CompiledKeys;
using zelora_program::message::compiled_keys::CompileError;
using zelora_program::message::legacy::Message;
using zelora_pubkey::Pubkey;

// A key whose first two bytes are `hi`, `lo` (so keys sort by that pair) and whose last byte is 0x5a.
Pubkey key(uint8_t hi, uint8_t lo = 0) {
    std::array<uint8_t, 32> bytes{};
    bytes[0] = hi;
    bytes[1] = lo;
    // Keys are compared from the first byte, so among these keys only `hi` and `lo` decide the
    // order.
    bytes[31] = 0x5a;
    return Pubkey(bytes);
}

// The first flag is signer and the second writable, as the helper names read.
InstructionAccount signer_w(const Pubkey& k) { return {k, true, true}; }
InstructionAccount signer_r(const Pubkey& k) { return {k, true, false}; }
InstructionAccount plain_w(const Pubkey& k) { return {k, false, true}; }
InstructionAccount plain_r(const Pubkey& k) { return {k, false, false}; }

// Program id of the transfer case; as an invoked key with no other flags it is a read-only
// non-signer and ends the key list.
const Pubkey kSystem{};

struct CompileCase {
    std::string name;
    std::vector<Instruction> instructions;
    std::optional<Pubkey> payer;
    std::vector<Pubkey> keys;
    MessageHeader header;
    std::vector<std::vector<uint8_t>> positions;  // per instruction: program index, then account positions
};

// Each case gives instructions and payer, then the expected keys, the header as {signers,
// read-only signed, read-only unsigned}, and per instruction the program position followed by the
// account positions.
TEST(LegacyMessage, compiles_keys_in_group_and_byte_order) {
    const Pubkey p = key(0x90), q = key(0x10), a = key(0x20), b = key(0x30), c = key(0x40), prog = key(0x70);
    // In "strongest reference wins", a is read-only once and writable once, so it ends a writable
    // non-signer. b is a read-only signer once and plain read-only once, so it ends a read-only
    // signer, giving {2, 1, 1}. Without a payer, a and c are writable signers in byte order, then
    // b and prog are read-only non-signers, so the positions are prog 3, c 1, a 0, b 2.
    const std::vector<CompileCase> cases = {
        {"transfer",
         {{kSystem, {signer_w(p), plain_w(q)}, {2, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}}},
         p,
         {p, q, kSystem},
         {1, 0, 1},
         {{2, 0, 1}}},
        {"payer first though it sorts last; other writable signers in byte order",
         {{prog, {signer_w(b), signer_w(a), signer_w(p)}, {}}},
         p,
         {p, a, b, prog},
         {3, 0, 1},
         {{3, 2, 1, 0}}},
        {"strongest reference wins",
         {{prog, {plain_r(a), signer_r(b)}, {}}, {prog, {plain_w(a), plain_r(b)}, {}}},
         p,
         {p, b, a, prog},
         {2, 1, 1},
         {{3, 2, 1}, {3, 2, 1}}},
        {"payer also listed as read-only non-signer occurs once, first",
         {{prog, {plain_r(p), plain_r(a)}, {}}},
         p,
         {p, a, prog},
         {1, 0, 2},
         {{2, 0, 1}}},
        {"program passed as writable account is a writable non-signer",
         {{prog, {signer_w(p)}, {}}, {c, {plain_w(prog)}, {}}},
         p,
         {p, prog, c},
         {1, 0, 1},
         {{1, 0}, {2, 1}}},
        {"without payer the smallest writable signer comes first",
         {{prog, {signer_w(c), signer_w(a), plain_r(b)}, {}}},
         std::nullopt,
         {a, c, b, prog},
         {2, 0, 2},
         {{3, 1, 0, 2}}},
        {"duplicate account kept in positions",
         {{prog, {plain_w(a), plain_w(a), signer_w(p)}, {}}},
         p,
         {p, a, prog},
         {1, 0, 1},
         {{2, 1, 1, 0}}},
    };
    // In the "program passed as writable" case, prog is invoked by one instruction and a writable
    // account of the other, so it moves into the writable non-signers ahead of the read-only
    // program c.
    for (const auto& c_ : cases) {
        SCOPED_TRACE(c_.name);
        // The stopping constructor is used, so an overflowing case would end the test rather than
        // fail it. The blockhash stays all zero.
        const Message m(c_.instructions, c_.payer);
        EXPECT_EQ(m.account_keys, c_.keys);
        EXPECT_EQ(m.header, c_.header);
        EXPECT_EQ(m.recent_blockhash, Hash{});
        ASSERT_EQ(m.instructions.size(), c_.positions.size());
        for (size_t i = 0; i < m.instructions.size(); ++i) {
            // The program index and the account positions are joined so one row of the case can be
            // compared at once.
            std::vector<uint8_t> got{m.instructions[i].program_id_index};
            got.insert(got.end(), m.instructions[i].accounts.begin(), m.instructions[i].accounts.end());
            EXPECT_EQ(got, c_.positions[i]) << "instruction " << i;
            EXPECT_EQ(m.instructions[i].data, c_.instructions[i].data);
        }
    }
}

TEST(LegacyMessage, key_order_does_not_depend_on_account_order) {
    const Pubkey p = key(1), a = key(2), b = key(3), c = key(4), prog = key(5);
    // Keys are p, b (read-only signer), then a and c (writable non-signers by byte) and prog. So
    // c, b, a maps to 3, 1, 2 and a, c, b to 2, 3, 1, while keys and header match.
    const Message one(std::vector<Instruction>{{prog, {plain_w(c), signer_r(b), plain_w(a)}, {}}}, p);
    const Message other(std::vector<Instruction>{{prog, {plain_w(a), plain_w(c), signer_r(b)}, {}}}, p);
    EXPECT_EQ(one.account_keys, other.account_keys);
    EXPECT_EQ(one.header, other.header);
    EXPECT_EQ(one.instructions[0].accounts, (std::vector<uint8_t>{3, 1, 2}));
    EXPECT_EQ(other.instructions[0].accounts, (std::vector<uint8_t>{2, 3, 1}));
}

TEST(LegacyMessage, new_with_blockhash_keeps_the_blockhash) {
    std::array<uint8_t, 32> bytes{};
    bytes.fill(0xab);
    const Hash blockhash(bytes);
    // No instructions, so only the payer is a key: 3 header bytes, count 1, the 32-byte key, the
    // 32-byte blockhash and an instruction count of 0.
    const auto m = Message::new_with_blockhash({}, key(1), blockhash);
    EXPECT_EQ(m.recent_blockhash, blockhash);
    EXPECT_EQ(m.serialize().size(), 3u + 1 + 32 + 32 + 1);
}

TEST(LegacyMessage, empty_message_wire_bytes) {
    const Message m({}, std::nullopt);
    // Without a payer or instructions every field is zero: header, key count 0, zero blockhash,
    // instruction count 0, 37 bytes in all.
    std::vector<uint8_t> expected(3 + 1 + 32 + 1, 0);
    EXPECT_EQ(m.serialize(), expected);
}

TEST(LegacyMessage, instruction_without_accounts_or_data) {
    const Pubkey prog = key(7);
    // Without a payer, the program is the only key and a read-only non-signer, so the header is
    // {0, 0, 1} and the instruction's index is 0.
    const Message m(std::vector<Instruction>{{prog, {}, {}}}, std::nullopt);
    const auto bytes = m.serialize();
    // header, 1 key, the key, blockhash, 1 instruction, then index 0 and two empty lists.
    ASSERT_EQ(bytes.size(), 3u + 1 + 32 + 32 + 1 + 3);
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 3, bytes.end()), (std::vector<uint8_t>{0x00, 0x00, 0x00}));
    EXPECT_EQ(m.header, (MessageHeader{0, 0, 1}));
}

TEST(LegacyMessage, compact_lengths_of_long_lists) {
    struct Case {
        size_t data_len;
        std::vector<uint8_t> prefix;
    };
    // Compact-u16 stores 7 bits per byte, low bits first, with the high bit marking that more
    // follow. For example, 300: its low seven bits are 0x2c, which with 0x80 gives 0xac, then 300
    // >> 7 = 2 gives 0x02. 65535 needs a third byte, 0x03.
    for (const auto& c : std::vector<Case>{{127, {0x7f}},
                                           {128, {0x80, 0x01}},
                                           {300, {0xac, 0x02}},
                                           {16384, {0x80, 0x80, 0x01}},
                                           {65535, {0xff, 0xff, 0x03}}}) {
        const Message m(std::vector<Instruction>{{key(7), {}, std::vector<uint8_t>(c.data_len, 0xee)}},
                        std::nullopt);
        const auto bytes = m.serialize();
        // The computed size must equal the bytes actually written for every prefix length.
        ASSERT_EQ(*m.serialized_size(), bytes.size());
        const size_t at =
            3 + 1 + 32 + 32 + 1 + 1 + 1;  // the data length follows index and empty account list
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + at, bytes.begin() + at + c.prefix.size()), c.prefix)
            << c.data_len;
        EXPECT_EQ(bytes.size(), at + c.prefix.size() + c.data_len);
    }
}

TEST(LegacyMessage, data_longer_than_u16_cannot_be_written) {
    // Compilation does not look at data length, so the message builds; only sizing rejects the
    // 65536-byte list.
    const Message m(std::vector<Instruction>{{key(7), {}, std::vector<uint8_t>(65536, 0)}}, std::nullopt);
    ASSERT_FALSE(m.serialized_size().has_value());
    EXPECT_EQ(m.serialized_size().error().display(), "length larger than u16");
}

TEST(LegacyMessageDeathTest, serializing_data_longer_than_u16_stops) {
    const Message m(std::vector<Instruction>{{key(7), {}, std::vector<uint8_t>(65536, 0)}}, std::nullopt);
    // serialize stops with the same text that serialized_size gives as an error.
    EXPECT_DEATH((void)m.serialize(), "length larger than u16");
}

// `n` distinct keys starting with byte `tag`, each used as `as` makes it.
std::vector<InstructionAccount> many(size_t n, InstructionAccount (*as)(const Pubkey&), uint8_t tag) {
    std::vector<InstructionAccount> accounts;
    for (size_t i = 0; i < n; ++i) {
        std::array<uint8_t, 32> bytes{};
        bytes[0] = tag;
        // The index is stored big-endian in bytes 1 and 2, so keys sort in index order and up to
        // 65536 stay distinct under one tag.
        bytes[1] = static_cast<uint8_t>(i >> 8);
        bytes[2] = static_cast<uint8_t>(i);
        accounts.push_back(as(Pubkey(bytes)));
    }
    return accounts;
}

TEST(LegacyMessage, signer_counts_up_to_255_compile) {
    // With no payer, 255 read-only signers give {255, 255, 1}, the program being the read-only
    // non-signer. With a payer, 254 plus the payer give 255 signers, 254 of them read-only.
    const Message no_payer(std::vector<Instruction>{{key(0xf0), many(255, signer_r, 1), {}}}, std::nullopt);
    EXPECT_EQ(no_payer.header, (MessageHeader{255, 255, 1}));
    const Message with_payer(std::vector<Instruction>{{key(0xf0), many(254, signer_r, 1), {}}}, key(0xee));
    EXPECT_EQ(with_payer.header, (MessageHeader{255, 254, 1}));
}

TEST(LegacyMessageDeathTest, header_count_over_255_stops) {
    // Each case pushes exactly one count to 256: 256 signers, 255 signers plus the payer, and 255
    // read-only non-signers plus the program.
    const std::vector<Instruction> no_payer{{key(0xf0), many(256, signer_r, 1), {}}};
    EXPECT_DEATH(Message(no_payer, std::nullopt),
                 "overflow when compiling message keys: AccountIndexOverflow");
    const std::vector<Instruction> with_payer{{key(0xf0), many(255, signer_r, 1), {}}};
    EXPECT_DEATH(Message(with_payer, key(0xee)),
                 "overflow when compiling message keys: AccountIndexOverflow");
    const std::vector<Instruction> readonly{{key(0xf0), many(255, plain_r, 1), {}}};
    EXPECT_DEATH(Message(readonly, key(0xee)), "overflow when compiling message keys: AccountIndexOverflow");
}

// Writable non-signers count in no header field, so only the key list's length shows that positions
// would no longer fit in a byte.
TEST(LegacyMessage, key_list_of_256_compiles_with_last_position_255) {
    // Payer, 254 accounts and the program give 256 keys. The program is the only read-only
    // non-signer, so it takes the last position, 255.
    const auto accounts = many(254, plain_w, 1);
    const Message m(std::vector<Instruction>{{key(0xf0), accounts, {}}}, key(0x00));
    ASSERT_EQ(m.account_keys.size(), 256u);
    EXPECT_EQ(m.instructions[0].program_id_index, 255);
    EXPECT_EQ(m.account_keys[255], key(0xf0));
}

TEST(LegacyMessageDeathTest, key_list_over_256_stops_instead_of_wrapping_positions) {
    // Payer, 255 accounts and the program make 257 keys, while the header {1, 0, 1} fits in bytes,
    // so only the key-list check catches it.
    const std::vector<Instruction> instructions{{key(0xf0), many(255, plain_w, 1), {}}};
    EXPECT_DEATH(Message(instructions, key(0x00)),
                 "overflow when compiling message keys: AccountIndexOverflow");
}

// Lists built from outside data (a node's proof hashes, its keys) get an error value instead.
TEST(LegacyMessage, try_forms_give_over_long_lists_as_errors) {
    // 3,000 proof hashes of 32 bytes as instruction data.
    const auto long_data = Message::try_new_with_blockhash(
        std::vector<Instruction>{{key(7), {}, std::vector<uint8_t>(96000, 1)}}, key(1), Hash{});
    // 96000 bytes of data compile, because only keys are limited there; the limit shows when
    // serialising.
    ASSERT_TRUE(long_data.has_value());
    const auto bytes = long_data->try_serialize();
    ASSERT_FALSE(bytes.has_value());
    EXPECT_EQ(bytes.error().display(), "length larger than u16");
    // 65536 references to one key compile to only three keys, but a list of 65536 positions cannot
    // take a compact-u16 prefix.
    const auto long_accounts = Message::try_new_with_blockhash(
        std::vector<Instruction>{{key(7), std::vector<InstructionAccount>(65536, plain_r(key(8))), {}}},
        key(1), Hash{});
    ASSERT_TRUE(long_accounts.has_value());
    EXPECT_FALSE(long_accounts->try_serialize().has_value());

    struct KeysCase {
        std::string name;
        std::vector<Instruction> instructions;
    };
    // One case for each check in turn: the key-list length; the header byte, since 256 signers
    // plus the payer is 257; and CompiledKeys' 16-bit limit, since 65537 signers is over 65535.
    const std::vector<KeysCase> too_many_keys = {
        {"257 keys", {{key(0xf0), many(255, plain_w, 1), {}}}},
        {"256 signers", {{key(0xf0), many(256, signer_r, 1), {}}}},
        {"65536 signers", {{key(0xf0), many(65536, signer_r, 1), {}}}},
    };
    for (const auto& c : too_many_keys) {
        const auto message = Message::try_new_with_blockhash(c.instructions, key(0x00), Hash{});
        ASSERT_FALSE(message.has_value()) << c.name;
        EXPECT_EQ(message.error().display(), "AccountIndexOverflow") << c.name;
    }

    // What fits is the same message and the same bytes as the stopping forms give.
    const std::vector<Instruction> fits{{key(0xf0), many(254, plain_w, 1), std::vector<uint8_t>(65535, 2)}};
    const Hash blockhash(std::array<uint8_t, 32>{9});
    const auto message = Message::try_new_with_blockhash(fits, key(0x00), blockhash);
    ASSERT_TRUE(message.has_value());
    // The try form must agree exactly with the stopping form on a message at both limits.
    EXPECT_EQ(*message, Message::new_with_blockhash(fits, key(0x00), blockhash));
    EXPECT_EQ(message->try_serialize().value(), message->serialize());
}

TEST(CompiledKeys, counts_over_u16_are_account_index_overflow) {
    // With no payer, 65536 read-only signers exceed the 16-bit count before any byte narrowing.
    const std::vector<Instruction> instructions{{key(0xf0), many(65536, signer_r, 1), {}}};
    auto result = CompiledKeys::compile(instructions, std::nullopt).try_into_message_components_large();
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().display(), "AccountIndexOverflow");

    // 65535 fits the 16-bit header counts, though it is far above what a legacy message header
    // accepts.
    const std::vector<Instruction> fits{{key(0xf0), many(65535, signer_r, 1), {}}};
    auto ok = CompiledKeys::compile(fits, std::nullopt).try_into_message_components_large();
    ASSERT_TRUE(ok.has_value());
    EXPECT_EQ(ok->first.num_required_signatures, 65535);
    EXPECT_EQ(ok->first.num_readonly_signed_accounts, 65535);
}

TEST(CompileError, printed_forms) {
    // debug gives the same text as display; only UnknownInstructionKey adds the key in
    // parentheses.
    EXPECT_EQ((CompileError{CompileError::Kind::AccountIndexOverflow, {}}.debug()), "AccountIndexOverflow");
    EXPECT_EQ((CompileError{CompileError::Kind::AddressTableLookupIndexOverflow, {}}.display()),
              "AddressTableLookupIndexOverflow");
    EXPECT_EQ((CompileError{CompileError::Kind::UnknownInstructionKey, Pubkey{}}.display()),
              "UnknownInstructionKey(11111111111111111111111111111111)");
}

}  // namespace
