/*
 * Tests solana_packet_size against hand-counted sizes of two bridge transactions and a synthetic
 * one. The merkle proof grows by 32-byte hashes until the transaction just fits, just overflows
 * the 1232-byte packet, needs a three-byte data length, and finally exceeds a compact-u16 list. A
 * transaction with too many keys checks the compile error, and each case is traced by name.
 */
#include "tools/velkor/rules/solana_packet.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "solana-client/instructions/instructions.hpp"
#include "tools/velkor/bank/bank.hpp"

namespace velkor {
namespace {

using zelora_instruction::Instruction;
using zelora_pubkey::Pubkey;

// A key whose 32 bytes all equal `fill`, so small fills give distinct, recognisable keys.
Pubkey key(uint8_t fill) {
    std::array<uint8_t, 32> bytes{};
    bytes.fill(fill);
    return Pubkey(bytes);
}

// Gives `hashes` all-zero proof hashes; only their count matters to the size.
std::vector<bank::Bytes32> proof_of(size_t hashes) {
    return std::vector<bank::Bytes32>(hashes, bank::Bytes32{});
}

// The merkle-root update: one signature, 4 keys, one instruction of 3 accounts and 152 + 32n data
// bytes: 65 + 3 + 129 + 32 + 1 + (1 + 4 + 2 + 152 + 32n) = 389 + 32n bytes.
std::vector<Instruction> update(size_t hashes) {
    // Only the proof varies, each hash adding 32 bytes: 26 hashes give 389 + 832 = 1221, and 27
    // give 1253.
    bank::UpdateMerkleRootStateData data;
    data.proof = proof_of(hashes);
    return {bank::instruction::update_merkle_root_state(key(1), key(2), data).value()};
}

// The withdrawal's payout: one signature, 18 keys, the compute-unit limit (8 bytes compiled), the
// idempotent token-account creation (10) and the request of 20 accounts and 244 + 32n data bytes
// (268 + 32n): 65 + 3 + 577 + 32 + 1 + 8 + 10 + 268 + 32n = 964 + 32n bytes.
std::vector<Instruction> withdrawal(size_t hashes) {
    // Each proof hash adds 32 bytes: 8 give 964 + 256 = 1220 and 9 give 1252, so 8 is the longest
    // proof that fits.
    bank::RequestInstructionData data;
    data.withdrawal_request = key(3);
    data.message.assign(80, 0);
    data.proof = proof_of(hashes);
    const Pubkey payer = key(2);
    return {
        velkor_solana::set_compute_unit_limit(500000),
        velkor_solana::create_associated_token_account_idempotent(payer, key(4), key(5),
                                                                  velkor_solana::kTokenProgramId),
        bank::instruction::request({.bank_program = key(1),
                                    .implementation_program = key(6),
                                    .payer = payer,
                                    .recipient = key(4),
                                    .mint = key(5)},
                                   data)
            .value(),
    };
}

// One instruction of program key(1) over `accounts` distinct keys besides the payer key(2).
std::vector<Instruction> many_keys(size_t accounts) {
    Instruction ix{key(1), {}, {}};
    for (size_t i = 0; i < accounts; ++i) {
        std::array<uint8_t, 32> bytes{};
        // The low two bytes carry the index and the last byte is 0xA5, so up to 65536 keys stay
        // distinct, and none equals key(1) or key(2), whose bytes are all 1 or all 2.
        bytes[0] = static_cast<uint8_t>(i);
        bytes[1] = static_cast<uint8_t>(i >> 8);
        bytes[31] = 0xA5;
        ix.accounts.push_back({Pubkey(bytes), false, true});
    }
    return {ix};
}

TEST(SolanaPacket, a_transaction_fits_up_to_1232_bytes_and_lists_up_to_65535) {
    const std::string lists = "a list of the transaction is longer than 65535 entries";
    struct Case {
        std::string name;
        std::vector<Instruction> instructions;
        size_t size;        // 0: refused
        std::string error;  // when refused
    };
    // The 2043-hash update has 65528 data bytes, above 16383, so its length takes three bytes
    // instead of two: 389 + 65376 + 1 = 65766. At 2044 hashes the data reaches 65560, beyond
    // 65535.
    const std::vector<Case> cases = {
        {"update, no proof", update(0), 389, ""},
        {"update, 26 hashes: the most that fit", update(26), 1221, ""},
        {"update, 27 hashes", update(27), 0,
         "the transaction takes 1253 bytes, a Solana node takes at most 1232"},
        {"update, 2043 hashes: data of 65528 bytes, a three-byte length", update(2043), 0,
         "the transaction takes 65766 bytes, a Solana node takes at most 1232"},
        {"update, 2044 hashes: data of 65560 bytes", update(2044), 0, lists},
        {"update, 3000 hashes", update(3000), 0, lists},
        {"withdrawal, no proof", withdrawal(0), 964, ""},
        {"withdrawal, 8 hashes: the most that fit", withdrawal(8), 1220, ""},
        {"withdrawal, 9 hashes", withdrawal(9), 0,
         "the transaction takes 1252 bytes, a Solana node takes at most 1232"},
        {"withdrawal, 3000 hashes", withdrawal(3000), 0, lists},
        {"257 keys: more than one-byte positions name", many_keys(255), 0,
         "the transaction cannot be compiled: AccountIndexOverflow"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With payer key(2) and program key(1), many_keys(255) totals 257 keys, one past the 256
        // positions a one-byte index can name.
        const auto size = solana_packet_size(c.instructions, key(2));
        if (c.size != 0) {
            ASSERT_TRUE(size.has_value()) << size.error();
            EXPECT_EQ(*size, c.size);
        } else {
            // On an unexpected success, the stream prints the size that was accepted.
            ASSERT_FALSE(size.has_value()) << *size;
            EXPECT_EQ(size.error(), c.error);
        }
    }
}

}  // namespace
}  // namespace velkor
