/*
 * Converts between the client's Solana RPC records and zelora_json values. On the request side,
 * SendTransactionConfig::to_json and commitment_json build parameter objects. On the reply side,
 * context_value unwraps the {"context","value"} envelope, and the Read specializations fill each
 * record through read_record, whose callback gets an index that each switch treats as the field's
 * position in its kFields table. Account reads send "data" through decode_account_data, and
 * TransactionStatus reads turn the confirmation status into a Commitment so that satisfies can
 * rank it against a requested level.
 */
#include "solana-client/rpc_response.hpp"

#include "account-decoder-client-types/account_decoder_client_types.hpp"
#include "account-decoder-client-types/zstd.hpp"
#include "sdk/base58/base58.hpp"
#include "sdk/base64/base64.hpp"
#include "sdk/debug-text/debug_text.hpp"
#include "transaction-status-client-types/transaction_status_client_types.hpp"

namespace velkor_solana {

namespace json = zelora_json;
using json::Field;
using json::ReadResult;
using json::Value;
using zelora_transaction_status_client_types::TransactionConfirmationStatus;

namespace {

// Maps each confirmation status one to one onto the Commitment of the same name; an absent status
// stays absent.
std::optional<Commitment> commitment_of(std::optional<TransactionConfirmationStatus> status) {
    if (!status) return std::nullopt;
    switch (*status) {
        case TransactionConfirmationStatus::Processed:
            return Commitment::Processed;
        case TransactionConfirmationStatus::Confirmed:
            return Commitment::Confirmed;
        case TransactionConfirmationStatus::Finalized:
            return Commitment::Finalized;
    }
    // Reached only for a value outside the three named enumerators, because each case returns.
    return std::nullopt;
}

// satisfies treats a larger underlying value as a stronger level, so its comparison depends on the
// declaration order of Commitment's enumerators.
int rank(Commitment commitment) { return static_cast<int>(commitment); }

}  // namespace

bool TransactionStatus::satisfies(Commitment commitment) const {
    // A node that sends a confirmations count but no status is taken as having only processed the
    // transaction. For example, with no status, confirmations = 5 and a request for Confirmed,
    // reached stays Processed and the result is false.
    Commitment reached = Commitment::Processed;
    if (confirmation_status) {
        reached = *confirmation_status;
    } else if (!confirmations) {
        reached = Commitment::Finalized;
    }
    return rank(reached) >= rank(commitment);
}

std::string_view display(TransactionEncoding encoding) {
    return encoding == TransactionEncoding::Base58 ? "base58" : "base64";
}

Value SendTransactionConfig::to_json() const {
    Value out = Value::object();
    // skipPreflight is written even when false, while the optional keys below appear only when
    // set.
    out["skipPreflight"] = skip_preflight;
    if (preflight_commitment) {
        out["preflightCommitment"] =
            std::string(zelora_sdk::commitment_config::display(*preflight_commitment));
    }
    // The encoding is always written. An unset encoding is sent as "base64", which matches how the
    // caller encodes the transaction through encoding_or_default.
    out["encoding"] = std::string(velkor_solana::display(encoding_or_default()));
    if (max_retries) out["maxRetries"] = *max_retries;
    if (min_context_slot) out["minContextSlot"] = *min_context_slot;
    return out;
}

Value commitment_json(Commitment commitment) {
    Value out = Value::object();
    out["commitment"] = std::string(zelora_sdk::commitment_config::display(commitment));
    return out;
}

// The returned pointer points into `result`, so `result` must outlive it. Both keys are required,
// so the pointer is non-null on success.
ReadResult<const Value*> context_value(const Value& result) {
    static constexpr Field kFields[] = {{"context"}, {"value"}};
    static constexpr Field kContextFields[] = {{"slot"}};
    const Value* value = nullptr;
    auto read = json::read_record(
        result, "struct Response", kFields, [&](size_t i, const Value& f) -> ReadResult<void> {
            if (i == 0) {
                // The slot is parsed only so that a malformed context fails the read; its value is
                // then discarded.
                uint64_t slot = 0;
                return json::read_record(f, "struct RpcResponseContext", kContextFields,
                                         [&](size_t, const Value& s) { return json::assign(slot, s); });
            }
            value = &f;
            return {};
        });
    if (!read) return std::unexpected(read.error());
    return value;
}

ReadResult<std::vector<uint8_t>> decode_account_data(const Value& data) {
    // Anything other than a two-element array of strings is rejected before the encoding is looked
    // at.
    if (!data.is_array() || data.size() != 2 || !data[0].is_string() || !data[1].is_string()) {
        return std::unexpected(json::invalid_type(data, "account data as [text, encoding]"));
    }
    const auto& text = data[0].get_ref<const std::string&>();
    const auto& encoding = data[1].get_ref<const std::string&>();
    std::optional<std::vector<uint8_t>> bytes;
    if (encoding == "base64" || encoding == "base64+zstd") {
        // For "base64+zstd", the text is base64-decoded first and then decompressed with
        // kMaxAccountDataLen as the limit. If the base64 step fails, bytes stays empty and
        // decompression is skipped.
        bytes = zelora_base64::decode(text);
        if (bytes && encoding == "base64+zstd") {
            bytes = zelora_account_decoder_client_types::zstd_decompress(*bytes, kMaxAccountDataLen);
        }
    } else if (encoding == "base58") {
        bytes = zelora_account_decoder_client_types::decode_base58_data(text);
    } else {
        // The unsupported encoding name is quoted in the error only as an excerpt, together with
        // the note that excerpt_note adds.
        return std::unexpected(json::custom("unsupported account data encoding `" +
                                            std::string(zelora_debug::excerpt_part(encoding)) + "`" +
                                            zelora_debug::excerpt_note(encoding)));
    }
    // The message names the declared encoding, so a base64 failure inside "base64+zstd" is
    // reported as invalid "base64+zstd".
    if (!bytes) return std::unexpected(json::custom("account data is not valid " + encoding));
    // The size limit is checked again after decoding, whichever encoding produced the bytes.
    if (bytes->size() > kMaxAccountDataLen) return std::unexpected(json::custom("account data too long"));
    return std::move(*bytes);
}

}  // namespace velkor_solana

namespace zelora_json {

using velkor_solana::Account;
using velkor_solana::LatestBlockhash;
using velkor_solana::TokenAmount;
using velkor_solana::TransactionConfirmationStatus;
using velkor_solana::TransactionFailure;
using velkor_solana::TransactionStatus;

ReadResult<LatestBlockhash> Read<LatestBlockhash>::from(const Value& v) {
    static constexpr Field kFields[] = {{"blockhash"}, {"lastValidBlockHeight"}};
    LatestBlockhash out;
    auto read =
        read_record(v, "struct RpcBlockhash", kFields, [&](size_t i, const Value& f) -> ReadResult<void> {
            // Index 1 is lastValidBlockHeight. Index 0, the blockhash, must be a string that
            // Hash::from_str accepts; otherwise the read fails with invalid_value.
            if (i == 1) return assign(out.last_valid_block_height, f);
            auto text = read_string(f);
            if (!text) return std::unexpected(text.error());
            auto hash = zelora_hash::Hash::from_str(*text);
            if (!hash) return std::unexpected(invalid_value(f, "a base58 blockhash of 32 bytes"));
            out.blockhash = *hash;
            return {};
        });
    if (!read) return std::unexpected(read.error());
    return out;
}

ReadResult<TransactionStatus> Read<TransactionStatus>::from(const Value& v) {
    static constexpr Field kFields[] = {
        {"slot"}, {"confirmations", false}, {"err", false}, {"confirmationStatus", false}};
    TransactionStatus out;
    auto read = read_record(v, "struct TransactionStatus", kFields,
                            [&](size_t i, const Value& f) -> ReadResult<void> {
                                switch (i) {
                                    case 0:
                                        return assign(out.slot, f);
                                    case 1:
                                        return assign(out.confirmations, f);
                                    case 2:
                                        // A null err means the transaction succeeded, so err stays
                                        // empty. Any other value is handed to
                                        // TransactionFailure::from_json without a separate error
                                        // path.
                                        if (!f.is_null()) out.err = TransactionFailure::from_json(f);
                                        return {};
                                    default: {
                                        std::optional<TransactionConfirmationStatus> level;
                                        // The status is read into an optional first, so a JSON
                                        // null yields no confirmation_status rather than an error.
                                        if (auto r = assign(level, f); !r) return r;
                                        out.confirmation_status = velkor_solana::commitment_of(level);
                                        return {};
                                    }
                                }
                            });
    if (!read) return std::unexpected(read.error());
    return out;
}

ReadResult<Account> Read<Account>::from(const Value& v) {
    // All five keys are required. The "data" key goes through decode_account_data, so an account's
    // bytes obey the same encoding rules and size limit as standalone account data.
    static constexpr Field kFields[] = {{"lamports"}, {"data"}, {"owner"}, {"executable"}, {"rentEpoch"}};
    Account out;
    auto read =
        read_record(v, "struct UiAccount", kFields, [&](size_t i, const Value& f) -> ReadResult<void> {
            switch (i) {
                case 0:
                    return assign(out.lamports, f);
                case 1: {
                    auto data = velkor_solana::decode_account_data(f);
                    if (!data) return std::unexpected(data.error());
                    out.data = std::move(*data);
                    return {};
                }
                case 2: {
                    auto text = read_string(f);
                    if (!text) return std::unexpected(text.error());
                    auto owner = zelora_pubkey::Pubkey::from_str(*text);
                    // A string that Pubkey::from_str rejects is reported as a value error, not a
                    // type error.
                    if (!owner) return std::unexpected(invalid_value(f, "a base58 key of 32 bytes"));
                    out.owner = *owner;
                    return {};
                }
                case 3:
                    return assign(out.executable, f);
                default:
                    return assign(out.rent_epoch, f);
            }
        });
    if (!read) return std::unexpected(read.error());
    return out;
}

ReadResult<TokenAmount> Read<TokenAmount>::from(const Value& v) {
    // Only uiAmount is optional. amount stays a decimal string and is not parsed into a number.
    static constexpr Field kFields[] = {{"amount"}, {"decimals"}, {"uiAmount", false}, {"uiAmountString"}};
    TokenAmount out;
    auto read =
        read_record(v, "struct UiTokenAmount", kFields, [&](size_t i, const Value& f) -> ReadResult<void> {
            switch (i) {
                case 0:
                    return assign(out.amount, f);
                case 1:
                    return assign(out.decimals, f);
                case 2:
                    return assign(out.ui_amount, f);
                default:
                    return assign(out.ui_amount_string, f);
            }
        });
    if (!read) return std::unexpected(read.error());
    return out;
}

}  // namespace zelora_json
