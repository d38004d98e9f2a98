// Key-pair texts (the minter-authority setting) and 64-byte forms. Properties: from_base58_string
// gives what decoding the whole text and building from its bytes gives (on texts short enough for
// the quadratic reference); its texts are valid UTF-8; a key pair built from bytes has the public
// half of those bytes and signs what libsodium verifies.

#include <sodium.h>

#include "fuzz/fuzz.hpp"
#include "sdk/src/signer/keypair.hpp"
#include "tests/support/keypair.hpp"

using velkor_test::decode_then_build;
using velkor_test::keypair_outcome;
using zelora_sdk::signer::keypair::Keypair;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = velkor_fuzz::as_text(data, size);
    const auto keypair = Keypair::from_base58_string(text);
    const std::string got = keypair_outcome(keypair);
    velkor_fuzz::check_text(got);
    if (size <= 512)
        VELKOR_ASSERT(got == keypair_outcome(decode_then_build(text)), "the linear reading differs");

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
