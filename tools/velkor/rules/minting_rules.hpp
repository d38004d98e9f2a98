#pragma once
// Rules of the minting set-up: where the minter authority's funding comes from, and how a failed
// token or chain-configuration step is reported.

#include <cstdint>
#include <optional>
#include <string_view>

namespace velkor::minting {

//! The minter authority is funded only below this balance (0.1 SOL).
inline constexpr uint64_t kMinterAuthorityMinBalance = 100'000'000;
//! The Zelora payer funds it only when it holds more than this (0.6 SOL).
inline constexpr uint64_t kPayerFundingMinBalance = 600'000'000;

enum class MinterFundingSource { Faucet, Payer, Airdrop };

//! Where the minter authority's funding comes from: a configured faucet alone; else the Zelora
//! payer when its balance could be read and is above kPayerFundingMinBalance; else an airdrop.
MinterFundingSource minter_funding_source(bool faucet_configured, std::optional<uint64_t> payer_balance);

//! True when a failed step's debug text names an existing account ("already in use" or
//! "AccountAlreadyInitialized"): the step is reported as skipped, not failed.
bool step_found_existing(std::string_view debug);

//! How a failed chain-configuration step is reported.
enum class ChainConfigFailure { Exists, AuthorityMismatch, Other };

//! An existing account first; else "IncorrectAuthority" or "0x4" anywhere (a plain substring
//! test, so "0x40" matches too) is the bridge's authority mismatch; else a failure.
ChainConfigFailure sort_chain_config_failure(std::string_view debug);

}  // namespace velkor::minting
