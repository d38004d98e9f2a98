#include "sdk/src/signer/keypair.hpp"

#include <sodium.h>

#include <algorithm>

#include "sdk/base/stop.hpp"
#include "sdk/debug-text/debug_text.hpp"

namespace zelora_sdk::signer::keypair {
namespace {

void ensure_sodium() {
    static const bool ready = sodium_init() >= 0;
    VELKOR_ASSERT(ready, "libsodium failed to initialise");
}

// Wipes a buffer when it goes out of scope, on every path.
class WipeOnExit {
  public:
    explicit WipeOnExit(std::span<uint8_t> bytes) : bytes_(bytes) {}
    WipeOnExit(const WipeOnExit&) = delete;
    WipeOnExit& operator=(const WipeOnExit&) = delete;
    ~WipeOnExit() { sodium_memzero(bytes_.data(), bytes_.size()); }

  private:
    std::span<uint8_t> bytes_;
};

}  // namespace

KeypairError KeypairError::signature(std::optional<std::string> reason) {
    KeypairError error;
    error.reason_ = std::move(reason);
    return error;
}

KeypairError KeypairError::base58(zelora_base58::DecodeError decode_error) {
    KeypairError error;
    error.base58_ = decode_error;
    return error;
}

std::string KeypairError::display() const {
    if (base58_) return base58_->display();
    return reason_ ? "signature error: " + *reason_ : "signature error";
}

std::string KeypairError::debug() const {
    if (base58_) return zelora_debug::tuple("Base58Decode", {base58_->debug()});
    const auto reason = reason_ ? std::optional(zelora_debug::quoted(*reason_)) : std::nullopt;
    return zelora_debug::tuple("Signature", {zelora_debug::option(reason)});
}

void Keypair::Wipe::operator()(Bytes* bytes) const noexcept {
    sodium_memzero(bytes->data(), bytes->size());
    delete bytes;
}

std::expected<Keypair, KeypairError> Keypair::from_bytes(std::span<const uint8_t> bytes) {
    if (bytes.size() < kKeypairBytes) {
        return std::unexpected(KeypairError::signature("candidate keypair byte array is too short"));
    }
    // The secret is copied once, for the derivation, and wiped on every return; the derived 64 bytes
    // go straight into the buffer the key pair will own, which its deleter wipes should the check fail.
    std::array<uint8_t, 32> seed;
    const WipeOnExit wipe_seed(seed);
    std::copy_n(bytes.begin(), seed.size(), seed.begin());
    if (bytes.size() > kKeypairBytes) {
        return std::unexpected(KeypairError::signature("PublicKey must be 32 bytes in length"));
    }
    const auto given_public = bytes.subspan<32, 32>();
    if (!zelora_pubkey::bytes_are_curve_point(given_public)) {
        return std::unexpected(KeypairError::signature("Cannot decompress Edwards point"));
    }
    ensure_sodium();
    Secret secret(new Bytes);
    std::array<uint8_t, crypto_sign_PUBLICKEYBYTES> derived;
    // libsodium's secret key is exactly the 64-byte form: seed, then the derived public key.
    VELKOR_ASSERT(crypto_sign_seed_keypair(derived.data(), secret->data(), seed.data()) == 0,
                  "Ed25519 key derivation failed");
    if (!std::ranges::equal(derived, given_public)) {
        return std::unexpected(KeypairError::signature(
            "keypair bytes do not specify same pubkey as derived from their secret key"));
    }
    return Keypair(std::move(secret));
}

std::expected<Keypair, KeypairError> Keypair::from_base58_string(std::string_view text) {
    // The result is that of decoding the whole text and building from its bytes, in time linear in
    // the text (decoding a long text whole takes time quadratic in its length). A character the
    // decoder refuses is its error wherever it stands, so the characters are checked first. Then
    // the text is decoded into one byte more than a 64-byte form: decoding stops as soon as the
    // bytes would not fit, and bytes of any length above 64 fail `from_bytes` alike.
    if (auto invalid = zelora_base58::find_invalid_character(text)) {
        return std::unexpected(KeypairError::base58(*invalid));
    }
    std::array<uint8_t, kKeypairBytes + 1> decoded;
    const WipeOnExit wipe_decoded(decoded);
    const auto len = zelora_base58::decode_into(text, decoded);
    VELKOR_ASSERT(len || len.error().kind == zelora_base58::DecodeError::Kind::BufferTooSmall,
                  "base58 characters checked before decoding");
    return from_bytes(std::span<const uint8_t>(decoded).first(len.value_or(decoded.size())));
}

const Keypair::Bytes& Keypair::bytes() const {
    VELKOR_ASSERT(bytes_ != nullptr, "use of a moved-from key pair");
    return *bytes_;
}

zelora_pubkey::Pubkey Keypair::pubkey() const {
    return *zelora_pubkey::Pubkey::try_from(std::span<const uint8_t>(bytes()).subspan(32));
}

std::expected<zelora_signature::TypedSignature, SignerError> Keypair::try_sign_message(
    std::span<const uint8_t> message) const {
    std::array<uint8_t, crypto_sign_BYTES> signature;
    if (crypto_sign_detached(signature.data(), nullptr, message.data(), message.size(), bytes().data()) !=
        0) {
        zelora_base::stop("signature operation failed");
    }
    return zelora_signature::TypedSignature::from_ed25519(zelora_signature::Signature(signature));
}

}  // namespace zelora_sdk::signer::keypair
