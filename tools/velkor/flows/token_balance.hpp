#pragma once
// The read of a Zelora token account's balance, shared by the withdrawal and the end-to-end test.

#include <cstdint>

#include "rpc-client/rpc_client.hpp"
#include "sdk/pubkey/pubkey.hpp"
#include "tools/velkor/base/error.hpp"

namespace velkor {

//! What the node shows of a Zelora token account's balance now (token_account::token_account_balance of
//! its data): 0 for an account the node does not have; the client error's display text for a failed
//! read.
[[nodiscard]] Result<uint64_t> read_token_balance(const zelora_rpc_client::rpc_client::RpcClient& rpc,
                                                  const zelora_pubkey::Pubkey& token_account);

}  // namespace velkor
