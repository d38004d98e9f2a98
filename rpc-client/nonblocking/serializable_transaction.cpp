/*
 * Answers the send and confirm operations' questions by reading the viewed transaction through its
 * pointer; only the first signature and the serialized bytes are copied out.
 */
#include "rpc-client/nonblocking/serializable_transaction.hpp"

namespace zelora_rpc_client::rpc_client {

std::optional<zelora_signature::TypedSignature> SerializableTransaction::get_typed_signature() const {
    // With no signature slots there is nothing to identify the transaction, so callers get none.
    if (transaction_->signatures.empty()) return std::nullopt;
    return transaction_->signatures.front();
}

bool SerializableTransaction::uses_durable_nonce() const {
    return zelora_sdk::transaction::uses_durable_nonce(*transaction_) != nullptr;
}

const zelora_hash::Hash& SerializableTransaction::get_recent_blockhash() const {
    return transaction_->message.recent_blockhash;
}

std::expected<std::vector<uint8_t>, std::string> SerializableTransaction::serialize() const {
    auto bytes = transaction_->serialize();
    // The serializer's error becomes its display text.
    if (!bytes) return std::unexpected(bytes.error().display());
    return std::move(*bytes);
}

}  // namespace zelora_rpc_client::rpc_client
