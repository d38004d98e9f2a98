#pragma once
// The deposit flow's rule on Zelora's answer to a submitted deposit.

#include "cross-chain-client-types/request.hpp"

namespace velkor {

//! Whether Zelora took the deposit: Submitted now, or Duplicate of one it took before. Every other
//! status is a refusal and the deposit counts as failed.
bool deposit_accepted(zelora_cross_chain_core_primitives::rpc::request::CrossChainResponse response);

}  // namespace velkor
