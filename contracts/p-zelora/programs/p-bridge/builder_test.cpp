/*
 * Checks the bridge builders against hand-computed bytes and account lists, using a Solana chain
 * configuration and a wrapped-SOL withdrawal record as fixtures. The update_chain_config tests
 * confirm that the returned address matches the chain-config derivation, and they walk the 92 data
 * bytes field by field. The request_withdrawal tests confirm the ten-account order when the payer
 * is also the user, and they walk the variable-length data layout. Further tests cover an empty
 * record, a NaN rate that serialize refuses, and the builder stopping on a record it cannot
 * encode.
 */
#include "contracts/p-zelora/programs/p-bridge/builder.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "contracts/p-zelora/associated-token-account/address.hpp"
#include "contracts/p-zelora/p-shared-lib/ids.hpp"
#include "contracts/p-zelora/p-shared-lib/origin_mint.hpp"
#include "contracts/p-zelora/p-shared-lib/pda.hpp"
#include "contracts/p-zelora/p-shared-lib/testing.hpp"

namespace p_bridge {
namespace {

namespace ids = p_shared_lib::ids;
using Bytes = std::vector<uint8_t>;
using p_shared_lib::testing::bytes_of;
using p_shared_lib::testing::key_of;
using p_shared_lib::testing::slice;
using zelora_cross_chain_primitives::types::u256::U256;
using zelora_pubkey::Pubkey;

// The eight bytes expected for the 100000000.0 rate set by simulator_request.
const Bytes kRate1e8 = {0x00, 0x00, 0x00, 0x00, 0x84, 0xd7, 0x97, 0x41};

// Fixture for chain 900 with program keys filled with 0xba and 0x0e, so each 32-byte block is easy
// to find in the data; fees are 10, the period is 3600, and the signer limits are 1 and 32.
instructions::update_chain_config::UpdateChainConfig simulator_chain_config() {
    return {.chain_id = ids::kSolanaChainId,
            .enabled = 1,
            .bank_program = key_of(0xba),
            .operator_program = key_of(0x0e),
            .deposit_fee = 10,
            .withdrawal_fee = 10,
            .protocol_fee = 10,
            .period_seconds = 3600,
            .min_signers = 1,
            .max_signers = 32};
}

TEST(UpdateChainConfig, goes_to_the_bridge_program_with_the_chain_config_address) {
    const Pubkey authority = key_of(0x01);
    const auto [address, ix] =
        instructions::builder::update_chain_config(authority, simulator_chain_config());

    // 900 is 0x0384, so its little-endian seed is 0x84 0x03 0x00 0x00, the same four bytes that
    // follow the discriminator in the data.
    const auto chain_seed = p_shared_lib::pda::u32_le(900);
    EXPECT_EQ(bytes_of(chain_seed), (Bytes{0x84, 0x03, 0x00, 0x00}));
    EXPECT_EQ(address, p_shared_lib::pda::derive_address(program_id(),
                                                         {p_shared_lib::pda::text("operator"), chain_seed}));
    // The address from a hand derivation, from pda::chain_config and from the builder must all
    // agree.
    EXPECT_EQ(address, pda::chain_config(program_id(), 900));
    EXPECT_EQ(ix.program_id, program_id());
    EXPECT_EQ(program_id().display(), "brhPfKExpnYDHroomHrk7PNJ4UXJx9SYohCCtd6r8N1");
    p_shared_lib::testing::expect_accounts(ix, {
                                                   {authority, true, true},
                                                   {address, false, true},
                                                   {Pubkey(), false, false},
                                               });
}

TEST(UpdateChainConfig, data_is_92_bytes_in_field_order) {
    const auto ix = instructions::builder::update_chain_config(key_of(0x01), simulator_chain_config()).second;
    const Bytes& d = ix.data;
    ASSERT_EQ(d.size(), 92u);
    // Byte 0 is discriminator 7, bytes 1 to 4 hold chain id 900, and byte 5 holds enabled.
    EXPECT_EQ(slice(d, 0, 6), (Bytes{0x07, 0x84, 0x03, 0x00, 0x00, 0x01}));
    EXPECT_EQ(slice(d, 6, 32), Bytes(32, 0xba));
    EXPECT_EQ(slice(d, 38, 32), Bytes(32, 0x0e));
    // Three u16 fees of 10, each little-endian, fill bytes 70 to 75.
    EXPECT_EQ(slice(d, 70, 6), (Bytes{10, 0, 10, 0, 10, 0}));
    // period_seconds 3600 is 0x0e10, so the u64 starts with 0x10 0x0e.
    EXPECT_EQ(slice(d, 76, 8), (Bytes{0x10, 0x0e, 0, 0, 0, 0, 0, 0}));
    // min_signers 1 and max_signers 32, each a u32, end the data at byte 91.
    EXPECT_EQ(slice(d, 84, 8), (Bytes{1, 0, 0, 0, 32, 0, 0, 0}));

    // The bare record is 91 bytes, one less than the data, because the builder adds only the
    // discriminator.
    Bytes record;
    ASSERT_TRUE(simulator_chain_config().serialize(record).has_value());
    EXPECT_EQ(record.size(), 91u);
}

// Builds a record from Solana to Solana; its 32-byte nonce is an ASCII tag padded with zeros, and
// its mint is the wrapped-SOL text, whose hash comes from origin_mint_hash so text and hash agree.
instructions::request_withdrawal::RequestWithdrawal simulator_request(std::string destination,
                                                                      uint64_t amount) {
    Bytes nonce(32, 0);
    const std::string_view tag = "withdrawal_1700000000";
    // The tag is shorter than 32 bytes, so the copy fits and the remaining nonce bytes stay zero.
    std::copy(tag.begin(), tag.end(), nonce.begin());
    const std::string_view mint = ids::kWrappedSolMint;
    return {.nonce = nonce,
            .source_chain_id = 900,
            .destination_chain_id = 900,
            .destination = std::move(destination),
            .mint_origin = Bytes(mint.begin(), mint.end()),
            .mint_origin_hash = p_shared_lib::origin_mint_hash(mint),
            .amount = U256(amount),
            .rate = 100000000.0};
}

// Passing the user as the payer as well keeps two identical signer-writable entries at the front;
// the builder does not merge them.
TEST(RequestWithdrawal, payer_equal_to_user_stays_listed_twice) {
    const Pubkey user = key_of(0x01), request = key_of(0x02), map = key_of(0x03), mint = key_of(0x04),
                 user_token = key_of(0x05), config = key_of(0x06);
    const auto ix = instructions::builder::request_withdrawal(
        program_id(), user, user, request, map, mint, user_token, config, simulator_request("dest", 5));
    // The expected escrow is derived independently from the request address and the mint.
    const Pubkey escrow =
        zpl_associated_token_account_client::address::get_associated_token_address_with_program_id(
            request, mint, ids::zelora_token_program());
    EXPECT_EQ(ix.program_id, program_id());
    p_shared_lib::testing::expect_accounts(ix, {
                                                   {user, true, true},
                                                   {user, true, true},
                                                   {map, false, false},
                                                   {request, false, true},
                                                   {mint, false, true},
                                                   {user_token, false, true},
                                                   {escrow, false, true},
                                                   {config, false, false},
                                                   {ids::zelora_token_program(), false, false},
                                                   {Pubkey(), false, false},
                                               });
}

TEST(RequestWithdrawal, data_layout_with_32_byte_nonce_and_wrapped_sol_mint) {
    const std::string destination = key_of(0x07).display();
    const auto record = simulator_request(destination, 1);
    const auto ix = instructions::builder::request_withdrawal(
        key_of(0x09), key_of(1), key_of(1), key_of(2), key_of(3), key_of(4), key_of(5), key_of(6), record);
    const Bytes& d = ix.data;
    // n is the base58 length of the destination key, so every offset after the destination is
    // computed from it.
    const size_t n = destination.size();
    // 1 discriminator + 4 count + 32 nonce + 8 chain ids + 4 count + n destination + 4 count + 43
    // mint + 32 hash + 32 amount + 8 rate = 168 + n.
    ASSERT_EQ(d.size(), 168 + n);
    EXPECT_EQ(d[0], 0x05);
    EXPECT_EQ(slice(d, 1, 4), (Bytes{32, 0, 0, 0}));
    EXPECT_EQ(slice(d, 5, 32), record.nonce);
    EXPECT_EQ(slice(d, 37, 8), (Bytes{0x84, 0x03, 0, 0, 0x84, 0x03, 0, 0}));
    // The destination count is a u32; the byte cast is exact because a base58 key text is far
    // shorter than 256 characters.
    EXPECT_EQ(slice(d, 45, 4), (Bytes{static_cast<uint8_t>(n), 0, 0, 0}));
    EXPECT_EQ(slice(d, 49, n), Bytes(destination.begin(), destination.end()));
    size_t at = 49 + n;
    EXPECT_EQ(slice(d, at, 4), (Bytes{43, 0, 0, 0}));
    EXPECT_EQ(slice(d, at + 4, 43), record.mint_origin);
    // Skips the 4-byte mint count and the 43 mint bytes to reach the hash.
    at += 47;
    EXPECT_EQ(slice(d, at, 32), bytes_of(record.mint_origin_hash.as_bytes()));
    // Amount 1 as a little-endian u256 is a first byte of 1 followed by 31 zeros.
    Bytes one(32, 0);
    one[0] = 1;
    EXPECT_EQ(slice(d, at + 32, 32), one);
    EXPECT_EQ(slice(d, at + 64, 8), kRate1e8);
}

TEST(RequestWithdrawal, empty_texts_encode_as_zero_counts) {
    instructions::request_withdrawal::RequestWithdrawal record;
    Bytes out;
    ASSERT_TRUE(record.serialize(out).has_value());
    // An empty nonce, destination and mint each leave only a 4-byte zero count, so a default
    // record is 92 bytes: three counts, two chain ids, the hash, the amount and the rate.
    ASSERT_EQ(out.size(), 4 + 8 + 4 + 4 + 32 + 32 + 8u);
    EXPECT_EQ(slice(out, 0, 4), Bytes(4, 0));
    // Bytes 12 to 19 are the destination and mint counts, both zero.
    EXPECT_EQ(slice(out, 12, 8), Bytes(8, 0));
}

// serialize returns an error for a NaN rate, and the test expects out to keep only the byte it
// already held.
TEST(RequestWithdrawal, nan_rate_cannot_be_encoded) {
    auto record = simulator_request("dest", 1);
    record.rate = std::nan("");
    Bytes out{0x05};
    const auto result = record.serialize(out);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().display(), "For portability reasons we do not allow to serialize NaNs.");
    EXPECT_EQ(out, Bytes{0x05});
}

// The builder has no error return, so a record that serialize refuses makes it stop with the given
// message.
TEST(RequestWithdrawalDeath, builder_stops_on_a_record_that_cannot_be_encoded) {
    auto record = simulator_request("dest", 1);
    record.rate = std::nan("");
    EXPECT_DEATH(
        instructions::builder::request_withdrawal(key_of(9), key_of(1), key_of(1), key_of(2), key_of(3),
                                                  key_of(4), key_of(5), key_of(6), record),
        "instruction data could not be encoded");
}

}  // namespace
}  // namespace p_bridge
