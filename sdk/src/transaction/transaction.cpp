/*
 * Builds, signs and writes legacy transactions. The signing constructor starts from new_unsigned
 * and maps each signer's key to a slot with get_signing_keypair_positions. It then sets the
 * blockhash, has every signer sign the same message bytes and requires is_signed, and any failure
 * ends the program through sign_failed rather than returning. serialize relies on serialized_size
 * both to catch over-long lists and to reserve the exact buffer, and uses_durable_nonce looks only
 * at the first instruction.
 */
#include "sdk/src/transaction/transaction.hpp"

#include <algorithm>
#include <string>

#include "sdk/base/stop.hpp"
#include "sdk/program/system-instruction/system_program.hpp"
#include "sdk/src/transaction/limited_deserialize.hpp"

namespace zelora_sdk::transaction {

using signer::SignerError;
using zelora_hash::Hash;
using zelora_pubkey::Pubkey;
using zelora_signature::TypedSignature;
using zelora_transaction_error::TransactionError;

namespace {

// Instruction data of the durable-nonce test is read within this many bytes.
constexpr uint64_t kNonceInstructionLimit = 12320;

// Ends the program with the error's debug form appended, e.g. "Transaction::sign failed with error
// NotEnoughSigners".
[[noreturn]] void sign_failed(const SignerError& error) {
    zelora_base::stop("Transaction::sign failed with error " + error.debug());
}

}  // namespace

Transaction Transaction::new_unsigned(Message msg) {
    Transaction transaction;
    // Every slot starts as the default typed signature, which is_signed reads as unsigned.
    transaction.signatures.assign(msg.header.num_required_signatures, TypedSignature{});
    transaction.message = std::move(msg);
    return transaction;
}

Transaction::Transaction(std::span<const SignerRef> signers, Message msg, const Hash& recent_blockhash)
    : Transaction(new_unsigned(std::move(msg))) {
    std::vector<Pubkey> pubkeys;
    pubkeys.reserve(signers.size());
    for (const auto& s : signers) pubkeys.push_back(s.get().pubkey());

    // Keys are matched before anything is signed, so a foreign signer or a header requiring more
    // signatures than there are keys stops the program without any signer being called.
    auto positions = get_signing_keypair_positions(pubkeys);
    if (!positions) sign_failed(SignerError::transaction_error(positions.error()));
    if (std::ranges::any_of(*positions, [](const auto& p) { return !p.has_value(); })) {
        sign_failed(SignerError(SignerError::Kind::KeypairPubkeyMismatch));
    }

    // Setting the blockhash changes the message bytes, so the slots are reset to unsigned. The
    // bytes to sign are taken only after this step.
    if (recent_blockhash != message.recent_blockhash) {
        message.recent_blockhash = recent_blockhash;
        std::ranges::fill(signatures, TypedSignature{});
    }

    // The message is serialized once, so every signer signs identical bytes.
    const auto data = message_data();
    std::vector<TypedSignature> signed_by;
    signed_by.reserve(signers.size());
    for (const auto& s : signers) {
        auto signature = s.get().try_sign_message(data);
        if (!signature) sign_failed(signature.error());
        signed_by.push_back(std::move(*signature));
    }
    // Slots are written only after all signers have succeeded. Two signers for the same key land
    // in one slot, and the later one in the list wins.
    for (size_t i = 0; i < signed_by.size(); ++i) signatures[*(*positions)[i]] = std::move(signed_by[i]);

    // A signer key with no matching signer in the list leaves its slot default, e.g. a message
    // needing two signatures given only the payer.
    if (!is_signed()) sign_failed(SignerError(SignerError::Kind::NotEnoughSigners));
}

std::vector<uint8_t> Transaction::message_data() const { return message.serialize(); }

std::expected<std::vector<std::optional<size_t>>, TransactionError>
Transaction::get_signing_keypair_positions(std::span<const Pubkey> pubkeys) const {
    // Only the first num_required_signatures account keys are signer keys. A key found beyond them
    // or not at all gets no position, and a duplicated key maps to its first index.
    const size_t required = message.header.num_required_signatures;
    if (message.account_keys.size() < required) {
        return std::unexpected(TransactionError(TransactionError::Kind::InvalidAccountIndex));
    }
    const auto signer_keys = std::span(message.account_keys).first(required);
    std::vector<std::optional<size_t>> positions;
    positions.reserve(pubkeys.size());
    for (const auto& key : pubkeys) {
        const auto it = std::ranges::find(signer_keys, key);
        positions.push_back(it == signer_keys.end() ? std::nullopt
                                                    : std::optional<size_t>(it - signer_keys.begin()));
    }
    return positions;
}

bool Transaction::is_signed() const {
    // A message requiring no signatures has no slots and counts as signed.
    const TypedSignature unsigned_slot{};
    return std::ranges::none_of(signatures, [&](const auto& s) { return s == unsigned_slot; });
}

std::expected<size_t, EncodeError> Transaction::serialized_size() const {
    size_t signatures_size = 0;
    for (const auto& signature : signatures) {
        // Each signature carries its own compact-u16 length, so a 65-byte signature takes 66
        // bytes, and one such slot plus the one-byte count gives 67 bytes before the message.
        const auto size = zelora_short_vec::serialized_size(signature.size(), signature.size());
        if (!size) return size;
        signatures_size += *size;
    }
    const auto all_signatures = zelora_short_vec::serialized_size(signatures.size(), signatures_size);
    if (!all_signatures) return all_signatures;
    const auto message_size = message.serialized_size();
    if (!message_size) return message_size;
    return *all_signatures + *message_size;
}

// Transaction wire form: compact-u16 signature count; each typed signature as its compact-u16 length
// followed by its bytes (type byte, then payload: 0x41 0x00 and 64 bytes for Ed25519); then the legacy
// message's wire bytes with no length in front. No version byte, nothing after the message.
std::expected<std::vector<uint8_t>, EncodeError> Transaction::serialize() const {
    // Errors come only from this size pass, because the writes below return nothing. A list too
    // long for a compact-u16 length must therefore be caught here, and the result also reserves
    // the exact size.
    const auto size = serialized_size();
    if (!size) return std::unexpected(size.error());
    std::vector<uint8_t> out;
    out.reserve(*size);
    zelora_short_vec::serialize(signatures, out,
                                [](const TypedSignature& signature, std::vector<uint8_t>& o) {
                                    zelora_short_vec::serialize(signature.as_bytes(), o);
                                });
    message.write_into(out);
    return out;
}

const CompiledInstruction* uses_durable_nonce(const Transaction& transaction) {
    const auto& message = transaction.message;
    // Checks run in this order: an instruction must exist, and its program index must lie inside
    // account_keys before it is read. The key there must be the system program, and the data must
    // decode within kNonceInstructionLimit to NonceAdvance. Later instructions are never examined.
    if (message.instructions.empty()) return nullptr;
    const auto& first = message.instructions.front();
    if (first.program_id_index >= message.account_keys.size()) return nullptr;
    if (!zelora_program::system_program::check_id(message.account_keys[first.program_id_index]))
        return nullptr;
    const auto decoded = limited_deserialize(first.data, kNonceInstructionLimit);
    if (!decoded || !std::holds_alternative<zelora_program::system_instruction::NonceAdvance>(*decoded)) {
        return nullptr;
    }
    // The result points into transaction.message, so it stays valid only while that instruction
    // vector is unchanged.
    return &first;
}

}  // namespace zelora_sdk::transaction
