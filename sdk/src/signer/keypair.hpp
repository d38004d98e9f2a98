#pragma once
// An Ed25519 key pair. Its 64-byte form is the 32-byte secret (the RFC 8032 seed) followed by the
// 32-byte public key derived from it. The key pair is move-only and keeps the 64 bytes in one heap
// buffer, so a move never copies the secret; the buffer is wiped before it is released.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "sdk/base58/base58.hpp"
#include "sdk/src/signer/signer.hpp"

namespace zelora_sdk::signer::keypair {

inline constexpr size_t kKeypairBytes = 64;

//! Why bytes or text do not make a key pair.
class KeypairError {
  public:
    //! "signature error", followed by ": " and the reason when there is one.
    static KeypairError signature(std::optional<std::string> reason);
    //! Text that is not base58; shown as the decoder's description.
    static KeypairError base58(zelora_base58::DecodeError error);

    const std::optional<std::string>& reason() const { return reason_; }
    [[nodiscard]] const std::optional<zelora_base58::DecodeError>& base58_error() const { return base58_; }

    std::string display() const;
    //! Signature(Some("candidate keypair byte array is too short")),
    //! Base58Decode(InvalidCharacter { character: '0', index: 3 })
    std::string debug() const;

    bool operator==(const KeypairError&) const = default;

  private:
    std::optional<std::string> reason_;
    std::optional<zelora_base58::DecodeError> base58_;
};

class Keypair final : public Signer {
  public:
    //! The key pair of a 64-byte form whose public half is the one derived from its secret.
    [[nodiscard]] static std::expected<Keypair, KeypairError> from_bytes(std::span<const uint8_t> bytes);
    //! The key pair of the base58 text of a 64-byte form; the decoded bytes are wiped after use. The
    //! results are those of decoding the whole text, in time linear in its length.
    [[nodiscard]] static std::expected<Keypair, KeypairError> from_base58_string(std::string_view text);

    Keypair(Keypair&&) noexcept = default;
    Keypair& operator=(Keypair&&) noexcept = default;
    Keypair(const Keypair&) = delete;
    Keypair& operator=(const Keypair&) = delete;
    ~Keypair() override = default;

    //! Bytes 32 to 63 of the 64-byte form.
    zelora_pubkey::Pubkey pubkey() const override;
    //! Pure Ed25519 (RFC 8032) over `message`, as an Ed25519 typed signature; never fails.
    [[nodiscard]] std::expected<zelora_signature::TypedSignature, SignerError> try_sign_message(
        std::span<const uint8_t> message) const override;

  private:
    using Bytes = std::array<uint8_t, kKeypairBytes>;
    struct Wipe {
        void operator()(Bytes* bytes) const noexcept;
    };
    using Secret = std::unique_ptr<Bytes, Wipe>;

    explicit Keypair(Secret bytes) : bytes_(std::move(bytes)) {}
    const Bytes& bytes() const;

    Secret bytes_;
};

}  // namespace zelora_sdk::signer::keypair
