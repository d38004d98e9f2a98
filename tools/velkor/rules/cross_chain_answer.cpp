/*
 * Decides whether a cross-chain response counts as accepted: only Submitted and Duplicate do, and
 * any other status does not.
 */
#include "tools/velkor/rules/cross_chain_answer.hpp"

namespace velkor {

using zelora_cross_chain_core_primitives::rpc::request::CrossChainResponse;

bool cross_chain_accepted(CrossChainResponse response) {
    return response == CrossChainResponse::Submitted || response == CrossChainResponse::Duplicate;
}

}  // namespace velkor
