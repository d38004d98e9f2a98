/*
 * Tests the associated-token-account builders: the program id, the data byte, the account list
 * with its signer and writable flags, and how the derived address depends on its seeds.
 */
#include "contracts/p-zelora/associated-token-account/instruction.hpp"

#include <gtest/gtest.h>

#include "contracts/p-zelora/associated-token-account/address.hpp"
#include "contracts/p-zelora/p-shared-lib/ids.hpp"
#include "contracts/p-zelora/p-shared-lib/testing.hpp"

namespace zpl_associated_token_account_client {
namespace {

using p_shared_lib::testing::key_of;
using zelora_pubkey::Pubkey;

TEST(AssociatedTokenAccount, create_idempotent_has_six_accounts_and_the_byte_one) {
    const Pubkey funding = key_of(1), wallet = key_of(2), mint = key_of(3);
    const Pubkey& token = p_shared_lib::ids::zelora_token_program();
    const auto ix = instruction::create_associated_token_account_idempotent(funding, wallet, mint, token);

    EXPECT_EQ(ix.program_id, program_id());
    // Ties the parsed key back to its text constant, so a change to either the constant or key
    // display shows up here.
    EXPECT_EQ(program_id().display(), "ATokenGPvbdGVxr1b2hvZbsiqW5xWH25efTNsLJA8knL");
    EXPECT_EQ(ix.data, std::vector<uint8_t>{0x01});
    // Each row is key, signer, writable, in builder order. The second row recomputes the
    // derivation rather than hard-coding an address. The system-program slot is compared with a
    // default-constructed key, which is what ids::system_program returns.
    p_shared_lib::testing::expect_accounts(
        ix, {
                {funding, true, true},
                {address::get_associated_token_address_with_program_id(wallet, mint, token), false, true},
                {wallet, false, false},
                {mint, false, false},
                {Pubkey(), false, false},
                {token, false, false},
            });
}

TEST(AssociatedTokenAccount, instruction_byte_is_passed_through) {
    const auto ix = instruction::build_associated_token_account_instruction(
        key_of(1), key_of(2), key_of(3), p_shared_lib::ids::spl_token_program(), 0);
    // The builder writes whatever byte it is given, so the byte 1 in the test above comes from the
    // idempotent wrapper alone.
    EXPECT_EQ(ix.data, std::vector<uint8_t>{0x00});
}

TEST(AssociatedTokenAccount, address_depends_on_seed_order_and_token_program) {
    const Pubkey wallet = key_of(2), mint = key_of(3);
    const Pubkey& zelora_token = p_shared_lib::ids::zelora_token_program();
    const Pubkey& spl_token = p_shared_lib::ids::spl_token_program();
    const Pubkey address = address::get_associated_token_address_with_program_id(wallet, mint, zelora_token);
    // The same wallet and mint under two token programs must yield two addresses, because the
    // token program is a seed.
    EXPECT_NE(address, address::get_associated_token_address_with_program_id(wallet, mint, spl_token));
    // Mint and token program swapped in the seeds.
    EXPECT_NE(address, address::get_associated_token_address_with_program_id(wallet, zelora_token, mint));
}

}  // namespace
}  // namespace zpl_associated_token_account_client
