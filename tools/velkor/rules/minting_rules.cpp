/*
 * Implements the minting rules by fixed precedence. The minter authority is funded by a faucet
 * first, then by a funded payer, then by an airdrop. A failed step takes the Transaction send
 * rule's existing-account verdict before any authority mark.
 */
#include "tools/velkor/rules/minting_rules.hpp"

#include "tools/velkor/rules/send_failure.hpp"

namespace velkor::minting {

MinterFundingSource minter_funding_source(bool faucet_configured, std::optional<uint64_t> payer_balance) {
    if (faucet_configured) return MinterFundingSource::Faucet;
    // The test is strictly above, so a balance of exactly 600'000'000, or one that could not be
    // read, falls through to the airdrop.
    if (payer_balance && *payer_balance > kPayerFundingMinBalance) return MinterFundingSource::Payer;
    return MinterFundingSource::Airdrop;
}

bool step_found_existing(std::string_view debug) {
    // With retry_left false, BlockhashNotFound never counts, so only the Transaction rule's
    // "already in use" or "AccountAlreadyInitialized" mark yields AccountExists here.
    return sort_send_failure(debug, SendRule::Transaction, false) == SendFailure::AccountExists;
}

ChainConfigFailure sort_chain_config_failure(std::string_view debug) {
    // This is tested first, so text carrying both an existing-account mark and an authority mark
    // reports Exists.
    if (step_found_existing(debug)) return ChainConfigFailure::Exists;
    if (debug.contains("IncorrectAuthority") || debug.contains("0x4"))
        return ChainConfigFailure::AuthorityMismatch;
    return ChainConfigFailure::Other;
}

}  // namespace velkor::minting
