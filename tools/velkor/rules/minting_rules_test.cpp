/*
 * Table tests for the minting rules: the funding source at the payer-balance boundary, with and
 * without a faucet, and how debug texts sort into an existing account and a chain-configuration
 * failure. Each text goes through both functions, so their shared precedence stays consistent.
 */
#include "tools/velkor/rules/minting_rules.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace velkor::minting {
namespace {

TEST(MintingRules, funding_source_boundaries) {
    struct Case {
        bool faucet;
        std::optional<uint64_t> payer;
        MinterFundingSource source;
    };
    // A faucet wins whatever the payer holds. 600'000'001 is the least balance the payer funds
    // from, and 600'000'000, zero or an unread balance fall to the airdrop.
    const std::vector<Case> cases = {
        {true, std::nullopt, MinterFundingSource::Faucet},   {true, 0, MinterFundingSource::Faucet},
        {true, 10'000'000'000, MinterFundingSource::Faucet}, {false, 600'000'001, MinterFundingSource::Payer},
        {false, 600'000'000, MinterFundingSource::Airdrop},  {false, 0, MinterFundingSource::Airdrop},
        {false, std::nullopt, MinterFundingSource::Airdrop},
    };
    for (const Case& c : cases) EXPECT_EQ(minter_funding_source(c.faucet, c.payer), c.source);
}

TEST(MintingRules, failed_steps_are_sorted_by_their_debug_text) {
    struct Case {
        const char* debug;
        bool existing;
        ChainConfigFailure chain_config;
    };
    // Marks are matched case-sensitively, so "incorrectauthority" sorts as Other, and the empty
    // text carries no mark at all.
    const Case cases[] = {
        {R"(logs: ["Allocate: account Address { address: X, base: None } already in use"])", true,
         ChainConfigFailure::Exists},
        {"InstructionError(0, AccountAlreadyInitialized)", true, ChainConfigFailure::Exists},
        // An existing account wins over the authority marks.
        {"already in use; IncorrectAuthority; 0x4", true, ChainConfigFailure::Exists},
        {R"(logs: ["Program log: Error: IncorrectAuthority"])", false, ChainConfigFailure::AuthorityMismatch},
        {"custom program error: 0x4", false, ChainConfigFailure::AuthorityMismatch},
        // A plain substring test: 0x40 and 0x4f match as well.
        {"custom program error: 0x40", false, ChainConfigFailure::AuthorityMismatch},
        {"custom program error: 0x4f", false, ChainConfigFailure::AuthorityMismatch},
        {"custom program error: 0x3", false, ChainConfigFailure::Other},
        {"incorrectauthority", false, ChainConfigFailure::Other},
        // Only the transaction helpers' marks; an expired blockhash is no existing account.
        {"err: Some(BlockhashNotFound)", false, ChainConfigFailure::Other},
        {"", false, ChainConfigFailure::Other},
    };
    // Streaming the text into each expectation names the failing case.
    for (const Case& c : cases) {
        EXPECT_EQ(step_found_existing(c.debug), c.existing) << c.debug;
        EXPECT_EQ(sort_chain_config_failure(c.debug), c.chain_config) << c.debug;
    }
}

}  // namespace
}  // namespace velkor::minting
