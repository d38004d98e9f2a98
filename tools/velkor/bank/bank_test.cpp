/*
 * Checks the bank's instruction builders byte by byte and account by account against the layouts
 * the header describes. Fixtures fill each field with its own byte pattern, or with a number whose
 * little-endian bytes are easy to read, so each slice of the encoded data shows which field landed
 * there. The records are first checked for size alone. They are then checked inside instructions,
 * whose data starts with the 8-byte prefix, so each data offset is the record's offset plus 8. The
 * message that withdraw_message builds also becomes the request record's message field.
 */
#include "tools/velkor/bank/bank.hpp"

#include <gtest/gtest.h>

#include "contracts/p-zelora/associated-token-account/address.hpp"
#include "contracts/p-zelora/p-shared-lib/ids.hpp"
#include "contracts/p-zelora/p-shared-lib/testing.hpp"

namespace velkor::bank {
namespace {

namespace ids = p_shared_lib::ids;
using Bytes = std::vector<uint8_t>;
using p_shared_lib::testing::bytes_of;
using p_shared_lib::testing::key_of;
using p_shared_lib::testing::slice;
using zelora_cross_chain_primitives::types::u256::U256;
using zelora_pubkey::Pubkey;

Bytes32 filled(uint8_t value) {
    Bytes32 bytes;
    bytes.fill(value);
    return bytes;
}

// Hash i is 32 bytes of 0x50 + i, so the first hash reads 0x50 and the second 0x51, which lets the
// layout checks tell proof entries apart.
std::vector<Bytes32> proof_of(size_t n) {
    std::vector<Bytes32> proof;
    for (size_t i = 0; i < n; ++i) proof.push_back(filled(static_cast<uint8_t>(0x50 + i)));
    return proof;
}

// The three constants and the computed reset prefix must agree with instruction_prefix; the reset
// prefix is compared with literal bytes because it has no named constant.
TEST(BankPrefixes, follow_the_global_name_rule) {
    EXPECT_EQ(reset_merkle_root_state_prefix(), (Prefix{0xbc, 0x95, 0x18, 0x8b, 0xd1, 0xcd, 0x93, 0x3b}));
    EXPECT_EQ(instruction_prefix("update_merkle_root_state"), kUpdateMerkleRootStatePrefix);
    EXPECT_EQ(instruction_prefix("request"), kRequestPrefix);
    EXPECT_EQ(instruction_prefix("withdraw"), kWithdrawPrefix);
}

// Every byte of the epoch differs, so its little-endian encoding reads 8, 7, ..., 1, and a
// byte-order slip fails the check.
UpdateMerkleRootStateData update_data(size_t proof_hashes) {
    UpdateMerkleRootStateData data;
    data.epoch = 0x0102030405060708;
    data.merkle_root = filled(0xaa);
    data.leaf_index = 7;
    data.proof = proof_of(proof_hashes);
    data.aggregate_pubkey.fill(0xbb);
    data.aggregate_signature.fill(0xcc);
    return data;
}

TEST(UpdateMerkleRootStateData, encodes_144_bytes_plus_32_per_hash) {
    struct Case {
        size_t hashes;
        size_t size;
    };
    // Sizes follow 144 + 32 per hash: no hash gives 144, one gives 176, five give 304.
    for (const Case c : {Case{0, 144}, Case{1, 176}, Case{5, 304}}) {
        Bytes out;
        ASSERT_TRUE(update_data(c.hashes).serialize(out).has_value());
        EXPECT_EQ(out.size(), c.size) << c.hashes;
        // Offset 44 is the proof count (epoch 8 + root 32 + leaf index 4); its low byte equals the
        // hash count while the count stays under 256.
        EXPECT_EQ(slice(out, 44, 4), (Bytes{static_cast<uint8_t>(c.hashes), 0, 0, 0}));
    }
}

TEST(UpdateMerkleRootState, instruction_layout) {
    const Pubkey bank = key_of(0xb0), payer = key_of(0x01);
    const auto ix = instruction::update_merkle_root_state(bank, payer, update_data(2));
    ASSERT_TRUE(ix.has_value());
    EXPECT_EQ(ix->program_id, bank);
    // Each entry is key, signer, writable, matching the header's payer (signer, writable) and
    // merkle-root state (writable); the third entry is read-only.
    p_shared_lib::testing::expect_accounts(*ix, {
                                                    {payer, true, true},
                                                    {pda::merkle_root_state(bank), false, true},
                                                    {Pubkey(), false, false},
                                                });
    const Bytes& d = ix->data;
    // The 8-byte prefix, the 144-byte record and two hashes give 152 + 64 = 216 bytes.
    ASSERT_EQ(d.size(), 152 + 64u);
    EXPECT_EQ(slice(d, 0, 8), bytes_of(kUpdateMerkleRootStatePrefix));
    EXPECT_EQ(slice(d, 8, 8), (Bytes{8, 7, 6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(slice(d, 16, 32), Bytes(32, 0xaa));
    // The leaf index 7 and the proof count 2 sit side by side, so one 8-byte slice checks both u32
    // fields.
    EXPECT_EQ(slice(d, 48, 8), (Bytes{7, 0, 0, 0, 2, 0, 0, 0}));
    // The hashes follow the count in order, 0x50 at 56 and 0x51 at 88; then come the 64-byte key
    // at 120 and the 32-byte signature at 184, ending at 216.
    EXPECT_EQ(slice(d, 56, 32), Bytes(32, 0x50));
    EXPECT_EQ(slice(d, 88, 32), Bytes(32, 0x51));
    EXPECT_EQ(slice(d, 120, 64), Bytes(64, 0xbb));
    EXPECT_EQ(slice(d, 184, 32), Bytes(32, 0xcc));
}

TEST(ResetMerkleRootState, is_the_prefix_alone_with_the_same_accounts) {
    const Pubkey bank = key_of(0xb0), payer = key_of(0x01);
    const auto ix = instruction::reset_merkle_root_state(bank, payer);
    EXPECT_EQ(ix.program_id, bank);
    // The data is exactly the 8 bytes checked in the prefix test, with no record after it.
    EXPECT_EQ(ix.data, (Bytes{0xbc, 0x95, 0x18, 0x8b, 0xd1, 0xcd, 0x93, 0x3b}));
    p_shared_lib::testing::expect_accounts(ix, {
                                                   {payer, true, true},
                                                   {pda::merkle_root_state(bank), false, true},
                                                   {Pubkey(), false, false},
                                               });
}

WithdrawalRequestInstructionData withdrawal(uint64_t sequence) {
    std::array<uint8_t, 32> amount{};
    amount[0] = 0x39;
    // 12345 is 0x3039, so its little-endian bytes are 0x39 then 0x30, and the other 30 bytes are
    // zero.
    amount[1] = 0x30;  // 12345
    return {.amount = U256::from_le_bytes(amount), .withdrawal_request = key_of(0x77), .sequence = sequence};
}

TEST(WithdrawMessage, is_the_withdraw_prefix_and_72_bytes) {
    const auto message = withdraw_message(withdrawal(0x1122334455667788));
    ASSERT_TRUE(message.has_value());
    // 80 bytes is the 8-byte withdraw prefix plus the 72-byte record: amount 32, request key 32,
    // sequence 8.
    ASSERT_EQ(message->size(), 80u);
    EXPECT_EQ(slice(*message, 0, 8), bytes_of(kWithdrawPrefix));
    Bytes amount(32, 0);
    amount[0] = 0x39;
    amount[1] = 0x30;
    EXPECT_EQ(slice(*message, 8, 32), amount);
    EXPECT_EQ(slice(*message, 40, 32), Bytes(32, 0x77));
    // The sequence 0x1122334455667788 is written least significant byte first.
    EXPECT_EQ(slice(*message, 72, 8), (Bytes{0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11}));
}

RequestInstructionData request_data(size_t proof_hashes) {
    const auto w = withdrawal(42);
    RequestInstructionData data;
    data.withdrawal_request = w.withdrawal_request;
    data.sequence = w.sequence;
    // The message is the full 80-byte withdraw message of the same withdrawal. The request key and
    // the sequence 42 therefore appear twice in the request data, once as fields and once inside
    // the message.
    data.message = *withdraw_message(w);
    data.leaf_index = 3;
    data.proof = proof_of(proof_hashes);
    data.epoch = 9;
    data.aggregate_pubkey.fill(0xbb);
    data.aggregate_signature.fill(0xcc);
    return data;
}

instruction::RequestAccounts request_accounts() {
    return {.bank_program = key_of(0xb0),
            .implementation_program = implementation_program_id(),
            .payer = key_of(0x01),
            .recipient = key_of(0x02),
            .mint = key_of(0x03)};
}

// With no hash the record is 236 bytes: request key 32, sequence 8, message length 4, message 80,
// leaf index 4, proof count 4, epoch 8, key 64, signature 32. Three hashes add 96.
TEST(RequestInstructionData, encodes_236_bytes_plus_32_per_hash) {
    for (size_t n : {0u, 3u}) {
        Bytes out;
        ASSERT_TRUE(request_data(n).serialize(out).has_value());
        EXPECT_EQ(out.size(), 236 + 32 * n);
    }
}

TEST(Request, data_layout) {
    const auto ix = instruction::request(request_accounts(), request_data(1));
    ASSERT_TRUE(ix.has_value());
    const Bytes& d = ix->data;
    // With the 8-byte prefix, the one-hash request is 244 + 32 = 276 bytes.
    ASSERT_EQ(d.size(), 244 + 32u);
    EXPECT_EQ(slice(d, 0, 8), bytes_of(kRequestPrefix));
    EXPECT_EQ(slice(d, 8, 32), Bytes(32, 0x77));
    EXPECT_EQ(slice(d, 40, 8), (Bytes{42, 0, 0, 0, 0, 0, 0, 0}));
    // The u32 length 0x50 is 80, the message size, and the withdraw prefix follows it at offset
    // 52.
    EXPECT_EQ(slice(d, 48, 12), (Bytes{0x50, 0, 0, 0, 0xb7, 0x12, 0x46, 0x9c, 0x94, 0x6d, 0xa1, 0x22}));
    // The message's amount begins at 60 (52 + 8); only its two low bytes are checked.
    EXPECT_EQ(slice(d, 60, 2), (Bytes{0x39, 0x30}));
    // The message's own request key at 92 and sequence at 124 repeat the record's fields at 8 and
    // 40.
    EXPECT_EQ(slice(d, 92, 32), Bytes(32, 0x77));
    EXPECT_EQ(slice(d, 124, 8), (Bytes{42, 0, 0, 0, 0, 0, 0, 0}));
    // The message ends at 132. Next come leaf index 3 and proof count 1, then the single hash at
    // 140 and epoch 9 at 172.
    EXPECT_EQ(slice(d, 132, 8), (Bytes{3, 0, 0, 0, 1, 0, 0, 0}));
    EXPECT_EQ(slice(d, 140, 32), Bytes(32, 0x50));
    EXPECT_EQ(slice(d, 172, 8), (Bytes{9, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(slice(d, 180, 64), Bytes(64, 0xbb));
    EXPECT_EQ(slice(d, 244, 32), Bytes(32, 0xcc));
}

// The payer, the vault, the implementation program and the Pubkey() entry each appear twice. The
// vault is read-only both times, while its token account is writable.
TEST(Request, lists_twenty_accounts_with_repeats) {
    const instruction::RequestAccounts a = request_accounts();
    const auto data = request_data(0);
    const auto ix = instruction::request(a, data);
    ASSERT_TRUE(ix.has_value());
    EXPECT_EQ(ix->program_id, a.bank_program);

    using zpl_associated_token_account_client::address::get_associated_token_address_with_program_id;
    // The three token accounts are the associated token addresses of the recipient, the temporary
    // vault and the vault for the mint under the SPL Token program, recomputed here with the
    // client's address function.
    const Pubkey& spl = ids::spl_token_program();
    const Pubkey vault = pda::vault(a.bank_program);
    const Pubkey temp_vault = pda::temp_vault(a.implementation_program);
    p_shared_lib::testing::expect_accounts(
        *ix, {
                 {a.payer, true, true},
                 {a.implementation_program, false, false},
                 {vault, false, false},
                 {pda::request(a.bank_program, data.withdrawal_request, 42), false, true},
                 {pda::merkle_root_state(a.bank_program), false, false},
                 {pda::bank_state(a.bank_program), false, false},
                 {Pubkey(), false, false},
                 {a.payer, true, true},
                 {vault, false, false},
                 {a.recipient, false, true},
                 {get_associated_token_address_with_program_id(a.recipient, a.mint, spl), false, true},
                 {temp_vault, false, true},
                 {get_associated_token_address_with_program_id(temp_vault, a.mint, spl), false, true},
                 {get_associated_token_address_with_program_id(vault, a.mint, spl), false, true},
                 {a.mint, false, false},
                 {spl, false, false},
                 {zpl_associated_token_account_client::program_id(), false, false},
                 {Pubkey(), false, false},
                 {pda::event_authority(a.implementation_program), false, false},
                 {a.implementation_program, false, false},
             });
}

// Only `sequence` changes between the two builds, and the message still carries 42, so the account
// at index 3 follows the record's sequence field, not the message.
TEST(Request, account_follows_the_sequence_seed) {
    const instruction::RequestAccounts a = request_accounts();
    auto data = request_data(0);
    const auto first = instruction::request(a, data);
    data.sequence = 43;
    const auto second = instruction::request(a, data);
    ASSERT_TRUE(first && second);
    // Index 3 is the request account in the twenty-entry list checked above.
    EXPECT_NE(first->accounts[3].pubkey, second->accounts[3].pubkey);
    EXPECT_EQ(second->accounts[3].pubkey, pda::request(a.bank_program, data.withdrawal_request, 43));
}

}  // namespace
}  // namespace velkor::bank
