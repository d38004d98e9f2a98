/*
 * Checks that debug() gives the exact variant name for every BlsError enumerator.
 */
#include "bls/sdk/bls_error.hpp"

#include <gtest/gtest.h>

namespace zelora_bls_sdk::bls_error {
namespace {

TEST(BlsError, debug_text_is_the_variant_name) {
    struct Case {
        BlsError error;
        const char* text;
    };
    // Each enumerator has one row, compared exactly and case-sensitively. A variant added to the
    // enum without a row here would go unchecked.
    const Case cases[] = {
        {BlsError::DeserializationFailed, "DeserializationFailed"},
        {BlsError::InvalidPublicKey, "InvalidPublicKey"},
        {BlsError::InvalidSecretKey, "InvalidSecretKey"},
        {BlsError::InvalidBump, "InvalidBump"},
        {BlsError::InvalidSignature, "InvalidSignature"},
        {BlsError::NoPublicKeys, "NoPublicKeys"},
        {BlsError::SecretKeyReconstructionFailed, "SecretKeyReconstructionFailed"},
        {BlsError::SerializationFailed, "SerializationFailed"},
        {BlsError::SigningFailed, "SigningFailed"},
        {BlsError::VerificationFailed, "VerificationFailed"},
        {BlsError::Overflow, "Overflow"},
    };
    // EXPECT rather than ASSERT, so every mismatching row is reported in a single run.
    for (const auto& c : cases) EXPECT_EQ(debug(c.error), c.text);
}

}  // namespace
}  // namespace zelora_bls_sdk::bls_error
