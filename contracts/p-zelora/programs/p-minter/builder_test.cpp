/*
 * Pins the minter builders to exact bytes and accounts. It checks the data lengths for two tokens,
 * each field's offset in the Borsh data, and the account lists with their signer and writable
 * flags. It also checks how the derived addresses respond to changes in the program id and the
 * arguments. The tokens differ in mint-text length (43 and 44) and symbol length, so the length
 * table exercises each text's four-byte length prefix.
 */
#include "contracts/p-zelora/programs/p-minter/builder.hpp"

#include <gtest/gtest.h>

#include "contracts/p-zelora/p-shared-lib/ids.hpp"
#include "contracts/p-zelora/p-shared-lib/origin_mint.hpp"
#include "contracts/p-zelora/p-shared-lib/testing.hpp"

namespace p_minter {
namespace {

namespace ids = p_shared_lib::ids;
using Bytes = std::vector<uint8_t>;
using p_shared_lib::testing::bytes_of;
using p_shared_lib::testing::key_of;
using p_shared_lib::testing::slice;
using zelora_cross_chain_primitives::types::u256::U256;
using zelora_pubkey::Pubkey;

// Bytes of the text with no length prefix, for comparison against the body of a Borsh text that
// follows its four-byte prefix.
Bytes text_bytes(std::string_view text) { return {text.begin(), text.end()}; }

struct Token {
    std::string_view mint;
    std::string_view symbol;
    uint8_t decimals;
};
constexpr Token kSol{ids::kWrappedSolMint, "SOL", 9};
constexpr Token kUsdc{ids::kUsdcMint, "USDC", 6};

// Name and symbol are both the token symbol and uri is empty, so the three trailing texts take
// 4+n, 4+n and 4 bytes.
instructions::init_mint::InitMint init_args(const Token& t) {
    return {.origin_chain_id = ids::kSolanaChainId,
            .mint_origin = std::string(t.mint),
            .mint_origin_hash = p_shared_lib::origin_mint_hash(t.mint),
            .decimals = t.decimals,
            .name = std::string(t.symbol),
            .symbol = std::string(t.symbol),
            .uri = ""};
}

// The bounds 1000 and 10^12 need two and five bytes, so their little-endian placement within the
// 32-byte fields is visible.
instructions::whitelist_deposit_mint::WhitelistDepositMint whitelist_args(const Token& t) {
    return {.mint_origin = std::string(t.mint),
            .origin_chain_id = ids::kSolanaChainId,
            .mint_origin_hash = p_shared_lib::origin_mint_hash(t.mint),
            .min_amount = U256(1000),
            .max_amount = U256(1000000000000)};
}

// The unified and origin fields carry the same chain and hash here, so a swap between them would
// not show in this record.
instructions::create_unified_mint_map::CreateUnifiedMintMap map_args(const Token& t) {
    const auto hash = p_shared_lib::origin_mint_hash(t.mint);
    return {.unified_chain_id = ids::kSolanaChainId,
            .unified_mint_hash = hash,
            .unified_mint_origin = std::string(t.mint),
            .decimals = t.decimals,
            .origin_chain_id = ids::kSolanaChainId,
            .mint_origin_hash = hash,
            .mint_origin = std::string(t.mint)};
}

TEST(MinterBuilders, data_lengths_with_the_simulator_values) {
    struct Case {
        Token token;
        size_t init_mint, whitelist, unified_map;
    };
    // SOL init_mint: 1 discriminator + 4 chain + (4+43) mint + 32 hash + 1 decimals + (4+3) +
    // (4+3) + 4 empty uri = 103. Whitelist: 1 + (4+43) + 4 + 32 + 32 + 32 = 148. Map: 1 + 4 + 32 +
    // (4+43) + 1 + 4 + 32 + (4+43) = 168. USDC's mint is one byte longer and its symbol adds one
    // byte per text, giving 106, 149 and 170.
    const Case cases[] = {{kSol, 103, 148, 168}, {kUsdc, 106, 149, 170}};
    const Pubkey payer = key_of(1), mint = key_of(2);
    for (const auto& c : cases) {
        const auto init = instructions::builder::init_mint(program_id(), payer, mint, init_args(c.token));
        const auto whitelist =
            instructions::builder::whitelist_deposit_mint(program_id(), payer, mint, whitelist_args(c.token));
        const auto map =
            instructions::builder::create_unified_mint_map(program_id(), payer, mint, map_args(c.token));
        EXPECT_EQ(init.data.size(), c.init_mint) << c.token.symbol;
        EXPECT_EQ(whitelist.data.size(), c.whitelist) << c.token.symbol;
        EXPECT_EQ(map.data.size(), c.unified_map) << c.token.symbol;
        EXPECT_EQ(init.data[0], 1);
        EXPECT_EQ(whitelist.data[0], 4);
        EXPECT_EQ(map.data[0], 5);
    }
}

TEST(InitMint, accounts_and_data_layout) {
    const Pubkey payer = key_of(1), mint = key_of(2);
    const auto ix = instructions::builder::init_mint(program_id(), payer, mint, init_args(kSol));
    EXPECT_EQ(ix.program_id, program_id());
    // Each entry is key, signer, writable, checked in position order, so reordering the builder's
    // account list fails here.
    p_shared_lib::testing::expect_accounts(ix, {
                                                   {payer, true, true},
                                                   {pda::mint_authority(program_id()), false, true},
                                                   {mint, false, true},
                                                   {ids::rent_sysvar(), false, false},
                                                   {Pubkey(), false, false},
                                                   {ids::zelora_token_program(), false, false},
                                               });
    const Bytes& d = ix.data;
    // After the discriminator come chain id 900 as u32 little-endian (0x384 gives 84 03 00 00) and
    // the mint text length 43.
    EXPECT_EQ(slice(d, 1, 8), (Bytes{0x84, 0x03, 0, 0, 43, 0, 0, 0}));
    EXPECT_EQ(slice(d, 9, 43), text_bytes(kSol.mint));
    EXPECT_EQ(slice(d, 52, 32), bytes_of(p_shared_lib::origin_mint_hash(kSol.mint).as_bytes()));
    EXPECT_EQ(d[84], 9);
    // Name and symbol, each with a length of 3 followed by "SOL".
    EXPECT_EQ(slice(d, 85, 14), (Bytes{3, 0, 0, 0, 'S', 'O', 'L', 3, 0, 0, 0, 'S', 'O', 'L'}));
    // The third text is empty.
    EXPECT_EQ(slice(d, 99, 4), Bytes(4, 0));
}

TEST(WhitelistDepositMint, accounts_and_u256_bounds) {
    const Pubkey payer = key_of(1), mint = key_of(2);
    const auto ix =
        instructions::builder::whitelist_deposit_mint(program_id(), payer, mint, whitelist_args(kSol));
    p_shared_lib::testing::expect_accounts(
        ix, {
                {payer, true, true},
                {pda::whitelisted_deposit_mint(program_id(), mint), false, true},
                {pda::mint_authority(program_id()), false, true},
                {mint, false, true},
                {Pubkey(), false, false},
            });
    const Bytes& d = ix.data;
    ASSERT_EQ(d.size(), 148u);
    // This record opens with the mint text rather than the chain id, so the length 43 follows the
    // discriminator directly and the chain id sits at offset 48.
    EXPECT_EQ(slice(d, 0, 5), (Bytes{0x04, 43, 0, 0, 0}));
    EXPECT_EQ(slice(d, 5, 43), text_bytes(kSol.mint));
    EXPECT_EQ(slice(d, 48, 4), (Bytes{0x84, 0x03, 0, 0}));
    EXPECT_EQ(slice(d, 52, 32), bytes_of(p_shared_lib::origin_mint_hash(kSol.mint).as_bytes()));
    // 1000 is 0x3E8, written as e8 03 followed by 30 zeros. 10^12 is 0xE8D4A51000, written as 00
    // 10 a5 d4 e8 followed by 27 zeros.
    Bytes thousand(32, 0);
    thousand[0] = 0xe8;
    thousand[1] = 0x03;
    Bytes trillion = {0x00, 0x10, 0xa5, 0xd4, 0xe8};
    trillion.resize(32, 0);
    EXPECT_EQ(slice(d, 84, 32), thousand);
    EXPECT_EQ(slice(d, 116, 32), trillion);
}

TEST(CreateUnifiedMintMap, accounts_with_read_only_mint_authority) {
    const Pubkey payer = key_of(1), mint = key_of(2);
    const auto args = map_args(kSol);
    const auto ix = instructions::builder::create_unified_mint_map(program_id(), payer, mint, args);
    // Here the mint authority is neither signer nor writable. The map at position 2 is the one
    // derived from chain 900 and the unified hash.
    p_shared_lib::testing::expect_accounts(
        ix, {
                {payer, true, true},
                {mint, false, true},
                {pda::unified_mint_map(program_id(), 900, args.unified_mint_hash), false, true},
                {pda::mint_authority(program_id()), false, false},
                {ids::zelora_token_program(), false, false},
                {Pubkey(), false, false},
            });
}

TEST(CreateUnifiedMintMap, data_layout_keeps_the_map_key_ahead_of_the_origin) {
    // Distinct key and origin values, so that a field written in the wrong place shows.
    const instructions::create_unified_mint_map::CreateUnifiedMintMap args{
        .unified_chain_id = 900,
        .unified_mint_hash = p_shared_lib::origin_mint_hash(kSol.mint),
        .unified_mint_origin = std::string(kSol.mint),
        .decimals = 9,
        .origin_chain_id = 901,
        .mint_origin_hash = p_shared_lib::origin_mint_hash(kUsdc.mint),
        .mint_origin = std::string(kUsdc.mint)};
    const auto ix = instructions::builder::create_unified_mint_map(program_id(), key_of(1), key_of(2), args);
    const Bytes& d = ix.data;
    // 169 is one byte more than the all-SOL 168, because the origin text is USDC's 44-byte mint.
    ASSERT_EQ(d.size(), 169u);
    EXPECT_EQ(slice(d, 0, 5), (Bytes{0x05, 0x84, 0x03, 0, 0}));
    EXPECT_EQ(slice(d, 5, 32), bytes_of(args.unified_mint_hash.as_bytes()));
    EXPECT_EQ(slice(d, 37, 4), (Bytes{43, 0, 0, 0}));
    EXPECT_EQ(slice(d, 41, 43), text_bytes(kSol.mint));
    // Decimals 9, then origin chain 901 (0x385, giving 85 03 00 00).
    EXPECT_EQ(slice(d, 84, 5), (Bytes{9, 0x85, 0x03, 0, 0}));
    EXPECT_EQ(slice(d, 89, 32), bytes_of(args.mint_origin_hash.as_bytes()));
    EXPECT_EQ(slice(d, 121, 4), (Bytes{44, 0, 0, 0}));
    EXPECT_EQ(slice(d, 125, 44), text_bytes(kUsdc.mint));
}

TEST(CreateUnifiedMintMap, address_comes_from_the_first_two_fields_only) {
    const auto base = map_args(kSol);
    auto changed = base;
    changed.origin_chain_id = 1;
    changed.mint_origin_hash = p_shared_lib::origin_mint_hash(kUsdc.mint);
    changed.mint_origin = std::string(kUsdc.mint);
    const auto a = instructions::builder::create_unified_mint_map(program_id(), key_of(1), key_of(2), base);
    const auto b =
        instructions::builder::create_unified_mint_map(program_id(), key_of(1), key_of(2), changed);
    // Position 2 holds the map. Changing the origin fields alters the data but leaves the address
    // unchanged, while changing unified_chain_id moves it.
    EXPECT_EQ(a.accounts[2].pubkey, b.accounts[2].pubkey);
    EXPECT_NE(a.data, b.data);

    auto other_key = base;
    other_key.unified_chain_id = 901;
    const auto c =
        instructions::builder::create_unified_mint_map(program_id(), key_of(1), key_of(2), other_key);
    EXPECT_NE(a.accounts[2].pubkey, c.accounts[2].pubkey);
}

TEST(MinterBuilders, share_the_mint_authority_of_one_program) {
    const Pubkey other = key_of(0x44);
    const auto init = instructions::builder::init_mint(other, key_of(1), key_of(2), init_args(kSol));
    const auto map =
        instructions::builder::create_unified_mint_map(other, key_of(1), key_of(2), map_args(kSol));
    // Position 1 of init_mint and position 3 of the map hold the mint authority, and both follow
    // the program id given rather than the built-in one.
    EXPECT_EQ(init.accounts[1].pubkey, map.accounts[3].pubkey);
    EXPECT_EQ(init.accounts[1].pubkey, pda::mint_authority(other));
    EXPECT_NE(init.accounts[1].pubkey, pda::mint_authority(program_id()));
}

}  // namespace
}  // namespace p_minter
