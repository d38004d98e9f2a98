/*
 * Writes each configuration struct as a JSON object by inserting its keys in a fixed order, which
 * is the key order the tests expect. An unset optional member becomes null through `or_null`. The
 * commitment goes through `merge_commitment` instead, which adds a "commitment" entry only when it
 * is set. Commitment levels are written as their display text, both inside the commitment entry
 * and as the bare `preflightCommitment` value.
 */
#include "rpc-client-api/config.hpp"

namespace zelora_rpc_client_api::config {
namespace {

// Calls `write` on the held value, or yields JSON null. Because `write` is any callable, the one
// helper serves enum, struct, string and integer members.
template <class T, class Write>
zelora_json::Value or_null(const std::optional<T>& value, Write write) {
    return value ? write(*value) : zelora_json::Value(nullptr);
}

// A plain function, so it can be passed as the `write` callback for `uint64_t` members. The tests
// show the largest `uint64_t` written exactly.
zelora_json::Value integer(uint64_t value) { return value; }

// The commitment's one entry, inserted at the member's place; nothing when it is unset.
void merge_commitment(zelora_json::Value& object, const std::optional<CommitmentConfig>& commitment) {
    // The entry lands where the caller calls this, for example after `dataSlice` and before
    // `minContextSlot`. Unset means the key is absent, not null.
    if (commitment) object["commitment"] = to_json(commitment->commitment);
}

}  // namespace

zelora_json::Value to_json(Commitment level) {
    return std::string(zelora_sdk::commitment_config::display(level));
}

// The optional passed here is always set, so the result holds exactly one key.
zelora_json::Value to_json(const CommitmentConfig& commitment) {
    zelora_json::Value out = zelora_json::Value::object();
    merge_commitment(out, commitment);
    return out;
}

zelora_json::Value to_json(const RpcAccountInfoConfig& config) {
    using zelora_account_decoder_client_types::UiAccountEncoding;
    using zelora_account_decoder_client_types::UiDataSliceConfig;
    zelora_json::Value out = zelora_json::Value::object();
    out["encoding"] = or_null(config.encoding, [](UiAccountEncoding e) { return to_json(e); });
    out["dataSlice"] = or_null(config.data_slice, [](const UiDataSliceConfig& s) { return to_json(s); });
    merge_commitment(out, config.commitment);
    out["minContextSlot"] = or_null(config.min_context_slot, integer);
    return out;
}

zelora_json::Value to_json(const RpcRequestAirdropConfig& config) {
    zelora_json::Value out = zelora_json::Value::object();
    out["recentBlockhash"] =
        or_null(config.recent_blockhash, [](const std::string& text) { return zelora_json::Value(text); });
    merge_commitment(out, config.commitment);
    return out;
}

zelora_json::Value to_json(const RpcSendTransactionConfig& config) {
    using zelora_transaction_status_client_types::UiTransactionEncoding;
    zelora_json::Value out = zelora_json::Value::object();
    // A plain bool, so it is written in every case, false included.
    out["skipPreflight"] = config.skip_preflight;
    // A bare level string such as "processed", not a `{"commitment":...}` object.
    out["preflightCommitment"] =
        or_null(config.preflight_commitment, [](Commitment level) { return to_json(level); });
    out["encoding"] = or_null(config.encoding, [](UiTransactionEncoding e) { return to_json(e); });
    out["maxRetries"] = or_null(config.max_retries, integer);
    out["minContextSlot"] = or_null(config.min_context_slot, integer);
    return out;
}

}  // namespace zelora_rpc_client_api::config
