#pragma once
// How the deposit and the withdrawal's completion read Zelora's answer to a cross-chain submission.

#include "cross-chain-client-types/request.hpp"

namespace velkor {

//! Whether Zelora took the submission: Submitted now, or Duplicate of one it took before. Every other
//! status is a refusal: the deposit counts as failed, the withdrawal's completion ends the test.
bool cross_chain_accepted(zelora_cross_chain_core_primitives::rpc::request::CrossChainResponse response);

}  // namespace velkor
