/*
 * Checks the instruction builders and program identifiers against known answers read from a JSON
 * data file. For each instruction it compares program id, account list and hex data. The file is
 * parsed once and shared by all tests, and the keys in it are base58 texts. The tests also pin the
 * associated-token seed order by showing that swapped seeds miss the address, and they check the
 * compute-unit data for zero, a typical value and the u32 maximum.
 */
#include "solana-client/instructions/instructions.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/hex.hpp"

namespace velkor_solana {
namespace {

using nlohmann::json;
using velkor_test::to_hex;

const json& known() {
    // The file is parsed on first use and kept for the rest of the run; a missing or malformed
    // file makes json::parse throw, which fails the test that first calls known().
    static const json data = [] {
        std::ifstream in(VELKOR_TEST_DATA_DIR "/solana_instructions.json");
        return json::parse(in);
    }();
    return data;
}

Pubkey key(const std::string& text) {
    // An unparsable text fails the current test but returns the default key, so the comparisons
    // after it still run.
    auto parsed = Pubkey::from_str(text);
    EXPECT_TRUE(parsed.has_value()) << text;
    return parsed.value_or(Pubkey{});
}

std::vector<InstructionAccount> accounts_of(const json& list) {
    std::vector<InstructionAccount> out;
    for (const auto& a : list) {
        // Each entry must name pubkey, is_signer and is_writable, and at() throws when one of them
        // is missing.
        out.push_back({key(a.at("pubkey")), a.at("is_signer").get<bool>(), a.at("is_writable").get<bool>()});
    }
    return out;
}

// Checks all three parts of an instruction, with the data compared as hex text, which is how the
// data file stores it.
void expect_instruction(const Instruction& ix, const json& expected) {
    EXPECT_EQ(ix.program_id, key(expected.at("program_id")));
    EXPECT_EQ(ix.accounts, accounts_of(expected.at("accounts")));
    EXPECT_EQ(to_hex(ix.data), expected.at("data").get<std::string>());
}

TEST(ProgramIds, match_their_base58_texts) {
    struct Case {
        Pubkey id;
        const char* text;
    };
    const Case cases[] = {
        {kSystemProgramId, "11111111111111111111111111111111"},
        {kTokenProgramId, "TokenkegQfeZyiNwAJbNbGKPFXCWuBvf9Ss623VQ5DA"},
        {kAssociatedTokenProgramId, "ATokenGPvbdGVxr1b2hvZbsiqW5xWH25efTNsLJA8knL"},
        {kComputeBudgetProgramId, "ComputeBudget111111111111111111111111111111"},
        {kNativeMint, "So11111111111111111111111111111111111111112"},
    };
    // The loop checks the constants against fixed base58 texts, and the lines after it check them
    // against the data file's texts.
    for (const auto& c : cases) EXPECT_EQ(c.id.display(), c.text);
    const auto& ids = known().at("program_ids");
    EXPECT_EQ(kSystemProgramId, key(ids.at("system")));
    EXPECT_EQ(kTokenProgramId, key(ids.at("token")));
    EXPECT_EQ(kAssociatedTokenProgramId, key(ids.at("associated_token")));
}

TEST(Instructions, system_transfer_matches_known_answers) {
    for (const char* name : {"system_transfer", "system_transfer_max"}) {
        const auto& c = known().at("instructions").at(name);
        const auto ix = system_transfer(key(c.at("from")), key(c.at("to")),
                                        std::stoull(c.at("lamports").get<std::string>()));
        expect_instruction(ix, c);
    }
}

TEST(Instructions, sync_native_takes_the_native_account_alone) {
    const auto& c = known().at("instructions").at("sync_native");
    const auto ix = sync_native(kTokenProgramId, key(c.at("account")));
    EXPECT_EQ(ix.program_id, kTokenProgramId);
    EXPECT_EQ(to_hex(ix.data), "11");
    // The generator's builder also lists the rent sysvar, which the token program does not need.
    ASSERT_EQ(ix.accounts.size(), 1u);
    // Only the first entry of the file's list is compared with the builder's single account.
    EXPECT_EQ(ix.accounts[0], accounts_of(c.at("accounts"))[0]);
}

TEST(Instructions, associated_token_addresses_match_known_answers) {
    for (const auto& c : known().at("associated_token_accounts")) {
        EXPECT_EQ(get_associated_token_address_with_program_id(key(c.at("wallet")), key(c.at("mint")),
                                                               key(c.at("token_program"))),
                  key(c.at("address")));
    }
}

TEST(Instructions, associated_token_address_seed_order_is_wallet_program_mint) {
    // Uses the first known case; at() throws if the list is empty.
    const auto& c = known().at("associated_token_accounts").at(0);
    // Mint and token program swapped give another address.
    EXPECT_NE(get_associated_token_address_with_program_id(key(c.at("wallet")), key(c.at("token_program")),
                                                           key(c.at("mint"))),
              key(c.at("address")));
}

TEST(Instructions, create_idempotent_matches_known_answer) {
    const auto& c = known().at("instructions").at("create_idempotent");
    const auto ix = create_associated_token_account_idempotent(key(c.at("funding")), key(c.at("wallet")),
                                                               key(c.at("mint")), key(c.at("token_program")));
    expect_instruction(ix, c);
    ASSERT_EQ(ix.accounts.size(), 6u);
    // Confirms that the second account, the writable one being created, is the derived address.
    EXPECT_EQ(ix.accounts[1].pubkey, get_associated_token_address_with_program_id(
                                         key(c.at("wallet")), key(c.at("mint")), key(c.at("token_program"))));
}

TEST(Instructions, set_compute_unit_limit_is_tag_two_and_u32_le) {
    struct Case {
        uint32_t units;
        const char* data;
    };
    // 500000 is 0x0007A120, so after the tag 02 its bytes, low first, are 20 a1 07 00; the maximum
    // fills all four bytes with ff.
    const Case cases[] = {{500000, "0220a10700"}, {0, "0200000000"}, {0xffffffff, "02ffffffff"}};
    for (const auto& c : cases) {
        const auto ix = set_compute_unit_limit(c.units);
        EXPECT_EQ(ix.program_id, kComputeBudgetProgramId);
        EXPECT_TRUE(ix.accounts.empty());
        EXPECT_EQ(to_hex(ix.data), c.data) << c.units;
    }
}

}  // namespace
}  // namespace velkor_solana
