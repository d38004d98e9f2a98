#pragma once
// The interface transactions sign through, and the errors of signing.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <variant>

#include "sdk/pubkey/pubkey.hpp"
#include "sdk/signature/typed_signature.hpp"
#include "sdk/src/signer/presigner.hpp"
#include "sdk/transaction-error/transaction_error.hpp"

namespace zelora_sdk::signer {

//! Why signing failed. Transactions produce KeypairPubkeyMismatch, NotEnoughSigners and
//! TransactionError; the others exist for their display texts.
class SignerError {
  public:
    enum class Kind {
        KeypairPubkeyMismatch,
        NotEnoughSigners,
        TransactionError,
        Custom,
        PresignerError,
        Connection,
        InvalidInput,
        NoDeviceFound,
        Protocol,
        UserCancel,
        TooManySigners,
    };

    //! A variant without payload; stops the program for one that carries one.
    SignerError(Kind kind);  // NOLINT(google-explicit-constructor): variants read as values
    static SignerError transaction_error(zelora_transaction_error::TransactionError error);
    static SignerError presigner_error(presigner::PresignerError error);
    //! Custom, Connection, InvalidInput, Protocol or UserCancel with its text; stops for other kinds.
    static SignerError with_text(Kind kind, std::string text);

    Kind kind() const { return kind_; }
    //! The carried error of TransactionError, else null.
    const zelora_transaction_error::TransactionError* transaction_error() const {
        return std::get_if<zelora_transaction_error::TransactionError>(&payload_);
    }
    //! The carried error of PresignerError, else null.
    const presigner::PresignerError* presigner_error() const {
        return std::get_if<presigner::PresignerError>(&payload_);
    }
    //! The text of the variants that carry one, else null.
    const std::string* text() const { return std::get_if<std::string>(&payload_); }

    //! "keypair-pubkey mismatch", "custom error: {}", ... (inner errors are not shown)
    std::string display() const;
    //! NotEnoughSigners, TransactionError(InvalidAccountIndex), Custom("text"), ...
    std::string debug() const;

    bool operator==(const SignerError&) const = default;

  private:
    using Payload = std::variant<std::monostate, zelora_transaction_error::TransactionError,
                                 presigner::PresignerError, std::string>;
    SignerError(Kind kind, Payload payload) : kind_(kind), payload_(std::move(payload)) {}

    Kind kind_;
    Payload payload_;
};

//! Something that holds a key and signs message bytes with it.
class Signer {
  public:
    virtual ~Signer() = default;
    virtual zelora_pubkey::Pubkey pubkey() const = 0;
    //! The typed signature of `message`.
    [[nodiscard]] virtual std::expected<zelora_signature::TypedSignature, SignerError> try_sign_message(
        std::span<const uint8_t> message) const = 0;
};

}  // namespace zelora_sdk::signer
