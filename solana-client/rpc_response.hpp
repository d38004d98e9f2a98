#pragma once
// The records the Solana JSON-RPC client reads from replies and the send configuration it writes.
// Replies are read with the strict JSON rules of zelora_json: unknown keys are skipped, a missing
// or mistyped field is an error.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/hash/hash.hpp"
#include "sdk/json/json.hpp"
#include "sdk/pubkey/pubkey.hpp"
#include "sdk/src/commitment-config/commitment_config.hpp"
#include "solana-client/client_error.hpp"

namespace velkor_solana {

using zelora_sdk::commitment_config::Commitment;

//! Largest account data a node may send (Solana's account size limit, 10 MiB).
inline constexpr size_t kMaxAccountDataLen = size_t{10} << 20;

//! getLatestBlockhash: {"blockhash": base58, "lastValidBlockHeight": u64}.
struct LatestBlockhash {
    zelora_hash::Hash blockhash;
    uint64_t last_valid_block_height = 0;
};

//! One entry of getSignatureStatuses.
struct TransactionStatus {
    uint64_t slot = 0;
    std::optional<uint64_t> confirmations;  //!< none once the block is rooted
    std::optional<TransactionFailure> err;  //!< set when the transaction failed
    std::optional<Commitment> confirmation_status;

    //! True when the cluster has confirmed the transaction at `commitment` or a stronger level. A
    //! node that sends no "confirmationStatus" is taken at its "confirmations": none means rooted
    //! (finalized), a count means processed.
    bool satisfies(Commitment commitment) const;
};

//! getAccountInfo's account with its data decoded.
struct Account {
    uint64_t lamports = 0;
    std::vector<uint8_t> data;
    zelora_pubkey::Pubkey owner;
    bool executable = false;
    uint64_t rent_epoch = 0;
};

//! getTokenAccountBalance's value; `amount` is the raw amount in decimal digits.
struct TokenAmount {
    std::string amount;
    uint8_t decimals = 0;
    std::optional<double> ui_amount;
    std::string ui_amount_string;
};

enum class TransactionEncoding { Base58, Base64 };
//! "base58", "base64"
std::string_view display(TransactionEncoding encoding);

//! sendTransaction's configuration. The transaction is encoded as `encoding` says, base64 when none
//! is given; the encoding used is always written, since a node takes base58 otherwise.
struct SendTransactionConfig {
    bool skip_preflight = false;
    std::optional<Commitment> preflight_commitment;
    std::optional<TransactionEncoding> encoding;
    std::optional<uint64_t> max_retries;
    std::optional<uint64_t> min_context_slot;

    TransactionEncoding encoding_or_default() const { return encoding.value_or(TransactionEncoding::Base64); }
    //! {"skipPreflight":false,"preflightCommitment":"processed","encoding":"base64","maxRetries":n,
    //! "minContextSlot":n}, optional keys only when set.
    zelora_json::Value to_json() const;
};

//! {"commitment":"finalized"}
zelora_json::Value commitment_json(Commitment commitment);

//! Reads the "value" of a reply of the form {"context":{"slot":n,...},"value":...}.
[[nodiscard]] zelora_json::ReadResult<const zelora_json::Value*> context_value(
    const zelora_json::Value& result);

//! The decoded bytes of account data given as [text, encoding]: "base64", "base64+zstd" or "base58".
[[nodiscard]] zelora_json::ReadResult<std::vector<uint8_t>> decode_account_data(
    const zelora_json::Value& data);

}  // namespace velkor_solana

namespace zelora_json {

template <>
struct Read<velkor_solana::LatestBlockhash> {
    [[nodiscard]] static ReadResult<velkor_solana::LatestBlockhash> from(const Value& v);
};
template <>
struct Read<velkor_solana::TransactionStatus> {
    [[nodiscard]] static ReadResult<velkor_solana::TransactionStatus> from(const Value& v);
};
template <>
struct Read<velkor_solana::Account> {
    [[nodiscard]] static ReadResult<velkor_solana::Account> from(const Value& v);
};
template <>
struct Read<velkor_solana::TokenAmount> {
    [[nodiscard]] static ReadResult<velkor_solana::TokenAmount> from(const Value& v);
};

}  // namespace zelora_json
