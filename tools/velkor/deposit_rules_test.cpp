/*
 * Checks deposit_accepted on every status it names: Submitted and Duplicate are taken, while
 * ValidationFailed, InvalidFormat, InternalError and CantProcess are refused. A status missing
 * from this list is not checked.
 */
#include "tools/velkor/deposit_rules.hpp"

#include <gtest/gtest.h>

namespace velkor::deposit {
namespace {

using zelora_cross_chain_core_primitives::rpc::request::CrossChainResponse;

TEST(DepositRules, only_submitted_and_duplicate_are_taken) {
    EXPECT_TRUE(deposit_accepted(CrossChainResponse::Submitted));
    EXPECT_TRUE(deposit_accepted(CrossChainResponse::Duplicate));
    for (auto refused : {CrossChainResponse::ValidationFailed, CrossChainResponse::InvalidFormat,
                         CrossChainResponse::InternalError, CrossChainResponse::CantProcess})
        EXPECT_FALSE(deposit_accepted(refused));
}

}  // namespace
}  // namespace velkor::deposit
