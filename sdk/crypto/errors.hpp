/*
 * Lists the ways the signature primitives can fail and names each one as text; debug reuses
 * display, so both give the enumerator's name.
 */
#pragma once
// Failures of the signature primitives; display and debug are both the variant's name.

#include <string>

namespace zelora_crypto::errors {

enum class CryptoError {
    InvalidSecretKey,
    InvalidPubkey,
    InvalidMessage,
    InvalidSignature,
    InvalidRecoveryID,
    InvalidSignatureType,
    InvalidSignatureLength,
};

// Each enumerator has its own case returning its name; the empty result after the switch is
// reached only by a value cast into the enum that matches none of them.
inline std::string display(CryptoError error) {
    switch (error) {
        case CryptoError::InvalidSecretKey:
            return "InvalidSecretKey";
        case CryptoError::InvalidPubkey:
            return "InvalidPubkey";
        case CryptoError::InvalidMessage:
            return "InvalidMessage";
        case CryptoError::InvalidSignature:
            return "InvalidSignature";
        case CryptoError::InvalidRecoveryID:
            return "InvalidRecoveryID";
        case CryptoError::InvalidSignatureType:
            return "InvalidSignatureType";
        case CryptoError::InvalidSignatureLength:
            return "InvalidSignatureLength";
    }
    return {};
}

inline std::string debug(CryptoError error) { return display(error); }

}  // namespace zelora_crypto::errors
