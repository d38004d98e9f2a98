/*
 * Checks SignerError's display and debug text for each of the eleven kinds, and checks that the
 * payload accessors return the carried error or null.
 */
#include "sdk/src/signer/signer.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using zelora_sdk::signer::SignerError;
using zelora_transaction_error::TransactionError;
using K = SignerError::Kind;

TEST(SignerError, display_and_debug_of_every_variant) {
    struct Case {
        SignerError error;
        std::string display;
        std::string debug;
    };
    // Payload-free kinds convert implicitly through the Kind constructor, and the rest use the
    // factories. The InvalidInput case shows debug escaping inner quotes while display keeps them
    // raw.
    const Case cases[] = {
        {K::KeypairPubkeyMismatch, "keypair-pubkey mismatch", "KeypairPubkeyMismatch"},
        {K::NotEnoughSigners, "not enough signers", "NotEnoughSigners"},
        {SignerError::transaction_error(TransactionError::Kind::InvalidAccountIndex), "transaction error",
         "TransactionError(InvalidAccountIndex)"},
        {SignerError::with_text(K::Custom, "boom"), "custom error: boom", "Custom(\"boom\")"},
        {SignerError::presigner_error(zelora_sdk::signer::presigner::PresignerError::VerificationFailure),
         "presigner error", "PresignerError(VerificationFailure)"},
        {SignerError::with_text(K::Connection, "refused"), "connection error: refused",
         "Connection(\"refused\")"},
        {SignerError::with_text(K::InvalidInput, "odd \"x\""), "invalid input: odd \"x\"",
         "InvalidInput(\"odd \\\"x\\\"\")"},
        {K::NoDeviceFound, "no device found", "NoDeviceFound"},
        {SignerError::with_text(K::Protocol, "bad frame"), "bad frame", "Protocol(\"bad frame\")"},
        {SignerError::with_text(K::UserCancel, "cancelled"), "cancelled", "UserCancel(\"cancelled\")"},
        {K::TooManySigners, "too many signers", "TooManySigners"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.display(), c.display);
        EXPECT_EQ(c.error.debug(), c.debug);
    }
}

// A TransactionError payload is reachable only through transaction_error, while presigner_error
// and a payload-free kind return null. The presigner's own display text is checked separately,
// since SignerError::display does not show it.
TEST(SignerError, carried_errors_are_reachable) {
    const auto error = SignerError::transaction_error(TransactionError::Kind::InvalidAccountIndex);
    ASSERT_NE(error.transaction_error(), nullptr);
    EXPECT_EQ(error.transaction_error()->kind(), TransactionError::Kind::InvalidAccountIndex);
    EXPECT_EQ(error.presigner_error(), nullptr);
    EXPECT_EQ(SignerError(K::NotEnoughSigners).transaction_error(), nullptr);
    EXPECT_EQ(zelora_sdk::signer::presigner::display(
                  zelora_sdk::signer::presigner::PresignerError::VerificationFailure),
              "pre-generated signature cannot verify data");
}

}  // namespace
