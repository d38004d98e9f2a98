/*
 * Tests that each built-in key prints back as its base58 text, that the origin-mint hash covers
 * every character of a mint text, and that a built-in text which does not parse stops the program.
 */
#include "contracts/p-zelora/p-shared-lib/ids.hpp"

#include <gtest/gtest.h>

#include "contracts/p-zelora/p-shared-lib/origin_mint.hpp"

namespace p_shared_lib::ids {
namespace {

TEST(Ids, built_in_keys_print_their_texts) {
    struct Case {
        const zelora_pubkey::Pubkey& key;
        std::string_view text;
    };
    const Case cases[] = {
        {zelora_token_program(), kZeloraTokenProgram},
        {spl_token_program(), kSplTokenProgram},
        {rent_sysvar(), kRentSysvar},
        {system_program(), "11111111111111111111111111111111"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.key.display(), c.text);
    // The system program is the default, all-zero key, and it prints as thirty-two '1' characters.
    EXPECT_EQ(system_program(), zelora_pubkey::Pubkey());
}

TEST(OriginMintHash, hashes_the_whole_mint_text) {
    EXPECT_EQ(kWrappedSolMint.size(), 43u);
    EXPECT_EQ(kUsdcMint.size(), 44u);
    // The two mint texts differ in length (43 and 44 characters), and dropping even the last
    // character changes the hash.
    EXPECT_NE(origin_mint_hash(kWrappedSolMint), origin_mint_hash(kWrappedSolMint.substr(0, 42)));
}

TEST(IdsDeath, a_built_in_text_that_does_not_parse_stops) {
    EXPECT_DEATH(builtin_key("not base58 0OIl"), "built-in address is not a valid key");
}

}  // namespace
}  // namespace p_shared_lib::ids
