#pragma once
// What the send and confirm operations need of a transaction: the signature that identifies it,
// whether it rides on a durable nonce, the blockhash it was signed over and its wire form.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "sdk/hash/hash.hpp"
#include "sdk/signature/typed_signature.hpp"
#include "sdk/src/transaction/transaction.hpp"

namespace zelora_rpc_client::rpc_client {

// A view of a transaction; the transaction must outlive it.
class SerializableTransaction {
  public:
    SerializableTransaction(const zelora_sdk::transaction::Transaction& transaction)  // NOLINT: a view
        : transaction_(&transaction) {}

    //! The first typed signature, which identifies the transaction; none for a transaction without
    //! signature slots.
    std::optional<zelora_signature::TypedSignature> get_typed_signature() const;
    //! True when the first instruction advances a system-program durable nonce.
    bool uses_durable_nonce() const;
    const zelora_hash::Hash& get_recent_blockhash() const;
    //! The wire form, or the text of why it cannot be written.
    [[nodiscard]] std::expected<std::vector<uint8_t>, std::string> serialize() const;

  private:
    const zelora_sdk::transaction::Transaction* transaction_;
};

}  // namespace zelora_rpc_client::rpc_client
