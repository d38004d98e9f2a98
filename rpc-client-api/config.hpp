#pragma once
// Configuration objects the client passes as the last parameter of a request. Each is written as a
// JSON object with its keys in the order below; a member left unset is written as null, except the
// commitment, whose one "commitment" entry is merged into the enclosing object or left out.

#include <cstdint>
#include <optional>
#include <string>

#include "account-decoder-client-types/account_decoder_client_types.hpp"
#include "sdk/json/json.hpp"
#include "sdk/src/commitment-config/commitment_config.hpp"
#include "transaction-status-client-types/transaction_status_client_types.hpp"

namespace zelora_rpc_client_api::config {

using zelora_sdk::commitment_config::Commitment;
using zelora_sdk::commitment_config::CommitmentConfig;

//! Configuration of "getAccountInfo".
struct RpcAccountInfoConfig {
    std::optional<zelora_account_decoder_client_types::UiAccountEncoding> encoding;
    std::optional<zelora_account_decoder_client_types::UiDataSliceConfig> data_slice;
    std::optional<CommitmentConfig> commitment;
    std::optional<uint64_t> min_context_slot;
};

//! Configuration of "requestAirdrop".
struct RpcRequestAirdropConfig {
    std::optional<std::string> recent_blockhash;  //!< base58 text of a blockhash
    std::optional<CommitmentConfig> commitment;
};

//! Configuration of "sendTransaction".
struct RpcSendTransactionConfig {
    bool skip_preflight = false;
    std::optional<Commitment> preflight_commitment;  //!< written as a bare level, not an object
    std::optional<zelora_transaction_status_client_types::UiTransactionEncoding> encoding;
    std::optional<uint64_t> max_retries;
    std::optional<uint64_t> min_context_slot;
};

//! The level's text: "processed", "confirmed", "finalized".
zelora_json::Value to_json(Commitment level);
//! {"commitment":"confirmed"}: the parameter of methods whose only option is the commitment.
zelora_json::Value to_json(const CommitmentConfig& commitment);
//! {"encoding":...,"dataSlice":...,["commitment":...,]"minContextSlot":...}
zelora_json::Value to_json(const RpcAccountInfoConfig& config);
//! {"recentBlockhash":...[,"commitment":...]}
zelora_json::Value to_json(const RpcRequestAirdropConfig& config);
//! {"skipPreflight":...,"preflightCommitment":...,"encoding":...,"maxRetries":...,"minContextSlot":...}
zelora_json::Value to_json(const RpcSendTransactionConfig& config);

}  // namespace zelora_rpc_client_api::config
