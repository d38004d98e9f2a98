/*
 * Checks send_and_confirm_on_solana against the fake Solana node of SimTest. A transaction too
 * large to encode fails with the caller's prefix before any blockhash is asked for or anything is
 * sent. A transaction that fits is sent once, and the signature handed back is the first signature
 * of the transaction the node received.
 */
#include "tools/velkor/flows/solana_send.hpp"

#include <gtest/gtest.h>

#include "tools/velkor/flows/context.hpp"
#include "tools/velkor/testing/testing.hpp"

namespace velkor {
namespace {

using testing::SimTest;

// Adds nothing to SimTest; it only names the suite, whose context and fake nodes each test uses.
class SolanaSend : public SimTest {};

TEST_F(SolanaSend, instructions_a_transaction_cannot_hold_are_an_error_and_nothing_is_sent) {
    auto context = this->context();
    // A proof of 3,000 hashes in one instruction's data: more bytes than a compact-u16 counts.
    const std::vector<zelora_instruction::Instruction> instructions = {
        {testing::keypair(30).pubkey(), {}, std::vector<uint8_t>(3'000 * 32, 1)}};
    // The third argument is the prefix that the error message below begins with.
    const auto sent = run(send_and_confirm_on_solana(*context, instructions, "Failed to sync merkle root"));

    ASSERT_FALSE(sent.has_value());
    EXPECT_EQ(sent.error().message(),
              "Failed to sync merkle root: a list of the transaction is longer than 65535 entries");
    // The size check runs before the blockhash is fetched, so an oversized list costs no call to
    // the node at all.
    EXPECT_TRUE(requests(solana_, "getLatestBlockhash").empty());
    EXPECT_TRUE(requests(solana_, "sendTransaction").empty());
}

TEST_F(SolanaSend, a_transaction_that_fits_is_sent_and_confirmed) {
    auto context = this->context();
    const std::vector<zelora_instruction::Instruction> instructions = {
        {testing::keypair(30).pubkey(), {}, std::vector<uint8_t>(40, 1)}};
    const auto sent = run(send_and_confirm_on_solana(*context, instructions, "Failed to sync merkle root"));

    ASSERT_TRUE(sent.has_value()) << sent.error().message();
    EXPECT_EQ(requests(solana_, "sendTransaction").size(), 1u);
    // The returned signature is read back from the transaction the node got, not from a separate
    // value, so both must agree.
    EXPECT_EQ(sent->display(),
              testing::first_signature(requests(solana_, "sendTransaction").front(), false)->display());
}

}  // namespace
}  // namespace velkor
