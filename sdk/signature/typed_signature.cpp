/*
 * Names typed-signature bytes by one Signature: exactly 65 bytes led by the Ed25519 type byte give
 * their last 64 bytes, and any other bytes give the SHA-512 of all of them.
 */
#include "sdk/signature/typed_signature.hpp"

#include <sodium.h>

namespace zelora_signature {

Signature identify_typed_signature(std::span<const uint8_t> bytes) {
    if (bytes.size() == kTypedSignatureInlineBytes && bytes[0] == kEd25519Type) {
        return *Signature::try_from(bytes.subspan(1));
    }
    std::array<uint8_t, kSignatureBytes> digest;
    crypto_hash_sha512(digest.data(), bytes.data(), bytes.size());
    return Signature(digest);
}

}  // namespace zelora_signature
