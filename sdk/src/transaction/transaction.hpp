#pragma once
// What is submitted to Zelora: a legacy message and one typed signature per signer key of it.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <vector>

#include "sdk/hash/hash.hpp"
#include "sdk/program/message/legacy.hpp"
#include "sdk/pubkey/pubkey.hpp"
#include "sdk/short-vec/short_vec.hpp"
#include "sdk/signature/typed_signature.hpp"
#include "sdk/src/signer/signer.hpp"
#include "sdk/transaction-error/transaction_error.hpp"

namespace zelora_sdk::transaction {

using zelora_program::instruction::CompiledInstruction;
using zelora_program::message::legacy::Message;
using zelora_short_vec::EncodeError;

using SignerRef = std::reference_wrapper<const signer::Signer>;

struct Transaction {
    //! One slot per signer key, slot i for key i; a slot holding the default value is unsigned.
    std::vector<zelora_signature::TypedSignature> signatures;
    Message message;

    Transaction() = default;
    //! Ties `msg` to `recent_blockhash` and signs it with every signer. Stops with "Transaction::sign
    //! failed with error " and the signer error (KeypairPubkeyMismatch, NotEnoughSigners, ...) when a
    //! signer has no slot, a slot stays unsigned or signing fails, and with "length larger than u16"
    //! when `msg` cannot be written: a message built from outside data is checked with
    //! `Message::try_serialize` (or `serialized_size`) first.
    Transaction(std::span<const SignerRef> signers, Message msg, const zelora_hash::Hash& recent_blockhash);
    Transaction(std::initializer_list<SignerRef> signers, Message msg,
                const zelora_hash::Hash& recent_blockhash)
        : Transaction(std::span<const SignerRef>(signers.begin(), signers.size()), std::move(msg),
                      recent_blockhash) {}

    //! `msg` with `num_required_signatures` unsigned slots.
    static Transaction new_unsigned(Message msg);

    //! The bytes that are signed: the message's wire bytes.
    [[nodiscard]] std::vector<uint8_t> message_data() const;
    //! For each key, its slot among the signer keys, or none; InvalidAccountIndex when the message has
    //! fewer keys than required signatures.
    [[nodiscard]] std::expected<std::vector<std::optional<size_t>>,
                                zelora_transaction_error::TransactionError>
    get_signing_keypair_positions(std::span<const zelora_pubkey::Pubkey> pubkeys) const;
    //! True when no slot holds the default typed signature.
    [[nodiscard]] bool is_signed() const;

    //! Exact size of the wire form, or the error for a list longer than 65535.
    [[nodiscard]] std::expected<size_t, EncodeError> serialized_size() const;
    //! The wire form, or "length larger than u16".
    [[nodiscard]] std::expected<std::vector<uint8_t>, EncodeError> serialize() const;

    bool operator==(const Transaction&) const = default;
};

//! The first instruction when it is the system program's NonceAdvance, the mark of a transaction tied to
//! a durable nonce rather than a recent blockhash; null otherwise. Points into `transaction`.
const CompiledInstruction* uses_durable_nonce(const Transaction& transaction);

}  // namespace zelora_sdk::transaction
