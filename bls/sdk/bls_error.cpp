/*
 * Turns each BLS error into its variant name as text, for messages and test output.
 */
#include "bls/sdk/bls_error.hpp"

namespace zelora_bls_sdk::bls_error {

std::string debug(BlsError e) {
    // Each listed enumerator returns its own name spelled exactly. The switch has no default, so a
    // value outside the listed enumerators leaves the switch and reaches the generic text below.
    switch (e) {
        case BlsError::DeserializationFailed:
            return "DeserializationFailed";
        case BlsError::InvalidPublicKey:
            return "InvalidPublicKey";
        case BlsError::InvalidSecretKey:
            return "InvalidSecretKey";
        case BlsError::InvalidBump:
            return "InvalidBump";
        case BlsError::InvalidSignature:
            return "InvalidSignature";
        case BlsError::NoPublicKeys:
            return "NoPublicKeys";
        case BlsError::SecretKeyReconstructionFailed:
            return "SecretKeyReconstructionFailed";
        case BlsError::SerializationFailed:
            return "SerializationFailed";
        case BlsError::SigningFailed:
            return "SigningFailed";
        case BlsError::VerificationFailed:
            return "VerificationFailed";
        case BlsError::Overflow:
            return "Overflow";
    }
    // The type name is returned only when no case matched.
    return "BlsError";
}

}  // namespace zelora_bls_sdk::bls_error
