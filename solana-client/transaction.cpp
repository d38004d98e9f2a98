/*
 * Builds and serializes signed Solana legacy transactions. try_new_signed_with_payer compiles the
 * message and serializes it once, then puts each signer's signature in the slot of its key among
 * the message's first required keys. A compile or encode failure comes back as a
 * TransactionBuildError. A signer outside the required set, a failed signature or a missing signer
 * stops the program through sign_failed. new_signed_with_payer turns the error value into a stop
 * with the same display text, and serialize writes the signature count, the signatures and the
 * message.
 */
#include "solana-client/transaction.hpp"

#include <algorithm>
#include <optional>
#include <variant>

#include "sdk/base/stop.hpp"
#include "sdk/program/message/wire.hpp"

namespace velkor_solana {

namespace {

[[noreturn]] void sign_failed(const zelora_sdk::signer::SignerError& error) {
    zelora_base::stop("Transaction::sign failed with error " + error.debug());
}

}  // namespace

// The text depends on which variant holds the cause: a key-compilation error gets a prefix, and an
// encode error is shown as it is.
std::string TransactionBuildError::display() const {
    if (const auto* compile = std::get_if<zelora_program::message::compiled_keys::CompileError>(&cause))
        return "overflow when compiling message keys: " + compile->display();
    return std::get<zelora_short_vec::EncodeError>(cause).display();
}

Transaction Transaction::new_signed_with_payer(std::span<const zelora_instruction::Instruction> instructions,
                                               const zelora_pubkey::Pubkey& payer,
                                               std::span<const Signer* const> signers,
                                               const Hash& blockhash) {
    auto transaction = try_new_signed_with_payer(instructions, payer, signers, blockhash);
    if (!transaction) zelora_base::stop(transaction.error().display());
    return std::move(*transaction);
}

std::expected<Transaction, TransactionBuildError> Transaction::try_new_signed_with_payer(
    std::span<const zelora_instruction::Instruction> instructions, const zelora_pubkey::Pubkey& payer,
    std::span<const Signer* const> signers, const Hash& blockhash) {
    using zelora_sdk::signer::SignerError;
    auto compiled = Message::try_new_with_blockhash(instructions, payer, blockhash);
    if (!compiled) return std::unexpected(TransactionBuildError{compiled.error()});
    Message message = std::move(*compiled);
    const size_t required = message.header.num_required_signatures;
    // The required signers are the first num_required_signatures account keys, in message order,
    // and signers are matched against these keys only.
    const std::span<const zelora_pubkey::Pubkey> signer_keys(message.account_keys.data(), required);

    std::vector<std::optional<Signature>> slots(required);
    // Every signer signs these same bytes. A list too long for a compact-u16 length becomes an
    // error value here, before any signing.
    const auto written = message.try_serialize();
    if (!written) return std::unexpected(TransactionBuildError{written.error()});
    const std::vector<uint8_t>& bytes = *written;
    for (const Signer* signer : signers) {
        VELKOR_ASSERT(signer != nullptr, "null signer");
        const auto key = signer->pubkey();
        const auto at = std::ranges::find(signer_keys, key);
        if (at == signer_keys.end()) sign_failed(SignerError::Kind::KeypairPubkeyMismatch);
        auto typed = signer->try_sign_message(bytes);
        if (!typed) sign_failed(typed.error());
        const auto raw = typed->as_bytes();
        VELKOR_ASSERT(raw.size() == zelora_signature::kTypedSignatureInlineBytes &&
                          raw[0] == zelora_signature::kEd25519Type,
                      "a Solana transaction takes Ed25519 signatures only");
        // The slot index is the key's position, so signers given in any order give signatures in
        // message order. A signer passed twice overwrites its own slot.
        slots[static_cast<size_t>(at - signer_keys.begin())] = typed->get_signature();
    }

    std::vector<Signature> signatures;
    signatures.reserve(required);
    for (const auto& slot : slots) {
        // An empty slot means that no signer was given for that required key.
        if (!slot) sign_failed(SignerError::Kind::NotEnoughSigners);
        signatures.push_back(*slot);
    }
    return Transaction(std::move(signatures), std::move(message));
}

// Solana transaction wire form: compact-u16 signature count, each signature as its 64 bytes (no
// type byte), then the legacy message bytes.
std::vector<uint8_t> Transaction::serialize() const {
    namespace wire = zelora_program::message;
    std::vector<uint8_t> out;
    const auto message_size = message_.serialized_size();
    VELKOR_ASSERT(message_size.has_value(), "length larger than u16");
    // A compact-u16 count takes at most 3 bytes.
    out.reserve(3 + signatures_.size() * zelora_signature::kSignatureBytes + *message_size);
    wire::write_compact_len(signatures_.size(), out);
    for (const auto& signature : signatures_) wire::write_bytes(signature.as_bytes(), out);
    message_.write_into(out);
    return out;
}

}  // namespace velkor_solana
