/*
 * Tests a response for equality against the two statuses that mean Zelora holds the deposit.
 */
#include "tools/velkor/deposit_rules.hpp"

namespace velkor::deposit {

using zelora_cross_chain_core_primitives::rpc::request::CrossChainResponse;

bool deposit_accepted(CrossChainResponse response) {
    return response == CrossChainResponse::Submitted || response == CrossChainResponse::Duplicate;
}

}  // namespace velkor::deposit
