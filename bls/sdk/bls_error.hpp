#pragma once

#include <string>

namespace zelora_bls_sdk::bls_error {

//! Errors of the BLS operations. Aggregation yields only InvalidPublicKey, InvalidSignature and
//! SerializationFailed.
enum class BlsError {
    DeserializationFailed,
    InvalidPublicKey,
    InvalidSecretKey,
    InvalidBump,
    InvalidSignature,
    NoPublicKeys,
    SecretKeyReconstructionFailed,
    SerializationFailed,
    SigningFailed,
    VerificationFailed,
    Overflow,
};

//! The variant name, e.g. "InvalidPublicKey".
std::string debug(BlsError e);

}  // namespace zelora_bls_sdk::bls_error
