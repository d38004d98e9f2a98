/*
 * Checks the deposit-addresses initialization instruction: account order and flags, the owner
 * being writable without signing, the 33-byte data layout, and the derivation of the owner's
 * account under whichever program the caller passes.
 */
#include "contracts/p-zelora/programs/p-deposit-addresses/builder.hpp"

#include <gtest/gtest.h>

#include "contracts/p-zelora/p-shared-lib/testing.hpp"

namespace p_deposit_addresses {
namespace {

using p_shared_lib::testing::key_of;
using zelora_pubkey::Pubkey;

TEST(InitializeDepositAddresses, owner_is_writable_but_not_a_signer) {
    const Pubkey payer = key_of(0x11), owner = key_of(0x22);
    std::array<uint8_t, 32> argument;
    // Bytes 0xa0 through 0xbf make each position of the argument distinct, so a shifted copy would
    // fail the slice comparison.
    for (size_t i = 0; i < argument.size(); ++i) argument[i] = static_cast<uint8_t>(0xa0 + i);
    const auto ix = instructions::builder::initialize_deposit_addresses(program_id(), payer, owner, argument);

    EXPECT_EQ(ix.program_id, program_id());
    p_shared_lib::testing::expect_accounts(ix, {
                                                   {owner, false, true},
                                                   {payer, true, true},
                                                   {pda::deposit_addresses(program_id(), owner), false, true},
                                                   {Pubkey(), false, false},
                                               });
    ASSERT_EQ(ix.data.size(), 33u);
    EXPECT_EQ(ix.data[0], 0x00);
    EXPECT_EQ(p_shared_lib::testing::slice(ix.data, 1, 32), p_shared_lib::testing::bytes_of(argument));
}

TEST(InitializeDepositAddresses, account_is_derived_under_the_given_program) {
    const Pubkey other_program = key_of(0x33), owner = key_of(0x22);
    // {} value-initializes the argument to 32 zeros, so the data is 33 zero bytes.
    const auto ix =
        instructions::builder::initialize_deposit_addresses(other_program, key_of(0x11), owner, {});
    EXPECT_EQ(ix.program_id, other_program);
    EXPECT_EQ(ix.accounts[2].pubkey, pda::deposit_addresses(other_program, owner));
    // The same owner yields a different address under the built-in program, which shows the
    // builder derives under its argument.
    EXPECT_NE(ix.accounts[2].pubkey, pda::deposit_addresses(program_id(), owner));
    EXPECT_EQ(ix.data, std::vector<uint8_t>(33, 0x00));
}

}  // namespace
}  // namespace p_deposit_addresses
