/*
 * Checks that Submitted and Duplicate are accepted and that ValidationFailed, InvalidFormat,
 * InternalError and CantProcess are refused; a failing refusal prints its status as an integer.
 */
#include "tools/velkor/rules/cross_chain_answer.hpp"

#include <gtest/gtest.h>

namespace velkor {
namespace {

using zelora_cross_chain_core_primitives::rpc::request::CrossChainResponse;

TEST(CrossChainAnswer, only_submitted_and_duplicate_are_taken) {
    EXPECT_TRUE(cross_chain_accepted(CrossChainResponse::Submitted));
    EXPECT_TRUE(cross_chain_accepted(CrossChainResponse::Duplicate));
    for (auto refused : {CrossChainResponse::ValidationFailed, CrossChainResponse::InvalidFormat,
                         CrossChainResponse::InternalError, CrossChainResponse::CantProcess})
        EXPECT_FALSE(cross_chain_accepted(refused)) << static_cast<int>(refused);
}

}  // namespace
}  // namespace velkor
