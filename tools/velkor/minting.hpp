#pragma once
// The minting set-up's rules for funding the minter authority.

#include <cstdint>
#include <optional>

namespace velkor {

//! The minter authority is funded only below this balance (0.1 SOL).
inline constexpr uint64_t kMinterAuthorityMinBalance = 100'000'000;
//! The Zelora payer funds it only when it holds more than this (0.6 SOL).
inline constexpr uint64_t kPayerFundingMinBalance = 600'000'000;

enum class MinterFundingSource { Faucet, Payer, Airdrop };

//! Where the minter authority's funding comes from: a configured faucet alone; else the Zelora
//! payer when its balance could be read and is above kPayerFundingMinBalance; else an airdrop.
MinterFundingSource minter_funding_source(bool faucet_configured, std::optional<uint64_t> payer_balance);

}  // namespace velkor
