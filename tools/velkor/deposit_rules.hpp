#pragma once
// Rules of the deposit flow: which of Zelora's answers to a submitted deposit count as taken.

#include "cross-chain-client-types/request.hpp"

namespace velkor::deposit {

//! Whether Zelora took the deposit: Submitted now, or Duplicate of one it took before. Every other
//! status is a refusal and the deposit counts as failed.
bool deposit_accepted(zelora_cross_chain_core_primitives::rpc::request::CrossChainResponse response);

}  // namespace velkor::deposit
