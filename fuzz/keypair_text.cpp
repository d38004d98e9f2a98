// Key-pair texts (the minter-authority setting) and 64-byte forms. Properties: from_base58_string
// gives what decoding the whole text and building from its bytes gives (on texts short enough for
// the quadratic reference); its texts are valid UTF-8; a key pair built from bytes has the public
// half of those bytes and signs what libsodium verifies.

#include <sodium.h>

#include "fuzz/fuzz.hpp"
#include "sdk/base58/base58.hpp"
#include "sdk/src/signer/keypair.hpp"

namespace {

using zelora_sdk::signer::keypair::Keypair;
using zelora_sdk::signer::keypair::KeypairError;

std::expected<Keypair, KeypairError> decode_then_build(std::string_view text) {
    const auto bytes = zelora_base58::decode(text);
    if (!bytes) return std::unexpected(KeypairError::base58(bytes.error()));
    return Keypair::from_bytes(*bytes);
}

std::string outcome(const std::expected<Keypair, KeypairError>& keypair) {
    if (keypair) return "key pair " + keypair->pubkey().display();
    return keypair.error().display() + " | " + keypair.error().debug();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = velkor_fuzz::as_text(data, size);
    const auto keypair = Keypair::from_base58_string(text);
    const std::string got = outcome(keypair);
    velkor_fuzz::check_text(got);
    if (size <= 512) VELKOR_ASSERT(got == outcome(decode_then_build(text)), "the linear reading differs");

    const auto bytes = velkor_fuzz::as_bytes(data, size);
    if (const auto built = Keypair::from_bytes(bytes)) {
        VELKOR_ASSERT(
            size == 64 && std::equal(bytes.begin() + 32, bytes.end(), built->pubkey().as_bytes().begin()),
            "a key pair with another public key");
        const auto signature = built->try_sign_message(bytes);
        VELKOR_ASSERT(signature.has_value(), "signing failed");
        const auto sig = signature->get_signature().as_bytes();
        VELKOR_ASSERT(crypto_sign_verify_detached(sig.data(), data, size, bytes.data() + 32) == 0,
                      "a signature libsodium does not verify");
    }
    return 0;
}
