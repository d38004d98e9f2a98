#pragma once
// A Solana legacy transaction: plain Ed25519 signatures over a legacy message. The message layout is
// the one Zelora uses; only the signatures differ (Solana has no signature type byte).

#include <cstdint>
#include <expected>
#include <initializer_list>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "sdk/hash/hash.hpp"
#include "sdk/instruction/instruction.hpp"
#include "sdk/program/message/compiled_keys.hpp"
#include "sdk/program/message/legacy.hpp"
#include "sdk/pubkey/pubkey.hpp"
#include "sdk/short-vec/short_vec.hpp"
#include "sdk/signature/signature.hpp"
#include "sdk/src/signer/keypair.hpp"
#include "sdk/src/signer/signer.hpp"

namespace velkor_solana {

using Hash = zelora_hash::Hash;
using Keypair = zelora_sdk::signer::keypair::Keypair;
using Message = zelora_program::message::legacy::Message;
using Pubkey = zelora_pubkey::Pubkey;
using Signature = zelora_signature::Signature;
using Signer = zelora_sdk::signer::Signer;

//! Why instructions do not make a transaction: more keys than one-byte positions can address, or a
//! list (instruction data, accounts, keys) longer than a compact-u16 length can say.
struct TransactionBuildError {
    std::variant<zelora_program::message::compiled_keys::CompileError, zelora_short_vec::EncodeError> cause;

    //! "overflow when compiling message keys: AccountIndexOverflow" or "length larger than u16".
    [[nodiscard]] std::string display() const;
    bool operator==(const TransactionBuildError&) const = default;
};

class Transaction {
  public:
    //! Compiles `instructions` with `payer` as fee payer and `blockhash`, and signs the message with
    //! `signers`, which must be exactly the message's required signers (in any order). Any other set,
    //! or a signer that does not make Ed25519 signatures, is the caller's bug and stops the program.
    static Transaction new_signed_with_payer(std::span<const zelora_instruction::Instruction> instructions,
                                             const zelora_pubkey::Pubkey& payer,
                                             std::span<const Signer* const> signers, const Hash& blockhash);
    static Transaction new_signed_with_payer(std::span<const zelora_instruction::Instruction> instructions,
                                             const zelora_pubkey::Pubkey& payer,
                                             std::initializer_list<const Signer*> signers,
                                             const Hash& blockhash) {
        return new_signed_with_payer(instructions, payer, std::span(signers.begin(), signers.size()),
                                     blockhash);
    }

    //! `new_signed_with_payer` for instructions built from outside data (a node's proof hashes, its
    //! keys): a message that cannot be compiled or written is an error value where that one stops.
    //! The signers are still the caller's to get right.
    [[nodiscard]] static std::expected<Transaction, TransactionBuildError> try_new_signed_with_payer(
        std::span<const zelora_instruction::Instruction> instructions, const zelora_pubkey::Pubkey& payer,
        std::span<const Signer* const> signers, const Hash& blockhash);
    [[nodiscard]] static std::expected<Transaction, TransactionBuildError> try_new_signed_with_payer(
        std::span<const zelora_instruction::Instruction> instructions, const zelora_pubkey::Pubkey& payer,
        std::initializer_list<const Signer*> signers, const Hash& blockhash) {
        return try_new_signed_with_payer(instructions, payer, std::span(signers.begin(), signers.size()),
                                         blockhash);
    }

    //! One per required signer, in the order of the message's first keys.
    const std::vector<Signature>& signatures() const { return signatures_; }
    const Message& message() const { return message_; }
    //! The first signature: the transaction's identifier.
    const Signature& signature() const { return signatures_.front(); }

    //! The wire bytes.
    std::vector<uint8_t> serialize() const;

  private:
    Transaction(std::vector<Signature> signatures, Message message)
        : signatures_(std::move(signatures)), message_(std::move(message)) {}

    std::vector<Signature> signatures_;
    Message message_;
};

}  // namespace velkor_solana
