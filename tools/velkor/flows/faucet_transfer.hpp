#pragma once
// The Zelora faucet's system-program transfer, shared by the payer's top-up and the minter
// authority's funding: signed by the faucet alone, which also pays the fee, over the latest
// blockhash at "processed", sent once and confirmed at the client's commitment with the spinner;
// no blockhash retry and no existing-account rule.

#include <cstdint>
#include <string_view>

#include "sdk/pubkey/pubkey.hpp"
#include "sdk/signature/signature.hpp"
#include "sdk/src/signer/keypair.hpp"
#include "tools/velkor/base/error.hpp"

namespace velkor {

class SimContext;

//! What the caller names the two failures; each is followed by ": " and the client error's debug text.
struct FaucetTransferTexts {
    std::string_view blockhash_failed;
    std::string_view send_failed;
};

//! Moves `lamports` from `faucet` to `to` through the context's Zelora client: the transfer's signature.
[[nodiscard]] Result<zelora_signature::Signature> send_faucet_transfer(
    const SimContext& context, const zelora_sdk::signer::keypair::Keypair& faucet,
    const zelora_pubkey::Pubkey& to, uint64_t lamports, FaucetTransferTexts texts);

}  // namespace velkor
