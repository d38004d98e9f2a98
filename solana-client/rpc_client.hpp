#pragma once
// The asynchronous Solana JSON-RPC client: the calls the simulator makes of a Solana node, over
// HTTP POST with JSON-RPC 2.0 envelopes. Every call is a task yielding its value or a ClientError;
// nothing throws. Replies are read strictly (see rpc_response.hpp).
//
// A client is a cheap handle: copies share the connection pool and the request-id counter. A task
// refers to the client it came from, so the client outlives its tasks, and the client is released
// before the runtime of its executor. Arguments are taken by value: a task never refers to its
// caller's temporaries.

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http-client/client.hpp"
#include "runtime/runtime.hpp"
#include "runtime/task.hpp"
#include "sdk/json/json.hpp"
#include "solana-client/client_error.hpp"
#include "solana-client/rpc_response.hpp"
#include "solana-client/transaction.hpp"

namespace velkor_solana {

//! The logger the client's events go to; without one registered under this name it logs nothing.
inline constexpr std::string_view kLogTarget = "velkor_solana";

struct RpcClientOptions {
    //! The level of queries that take one, and of send-and-confirm without an explicit level.
    Commitment commitment = Commitment::Finalized;
    //! Limit of one whole HTTP request.
    std::chrono::milliseconds request_timeout{std::chrono::seconds(30)};
};

//! How send-and-confirm waits: the first status poll right after the send, each later one
//! `poll_interval` after the one before. The wait is bounded twice: it ends when the transaction's
//! blockhash is no longer valid (checked every `blockhash_check_every` polls while the node has not
//! seen the transaction) and after `max_polls` polls in any case, `max_polls - 1` pauses.
struct ConfirmOptions {
    velkor_runtime::Duration poll_interval = std::chrono::milliseconds(500);
    uint32_t max_polls = 181;
    uint32_t blockhash_check_every = 10;
    //! Pauses between polls and after a status 429; tests hand in one that returns at once.
    velkor_runtime::Sleeper sleeper = velkor_runtime::real_sleeper();
};

//! Where a signature stands at a commitment.
enum class SignatureState {
    Pending,    //!< the node has no status for it, or it is below the commitment
    Succeeded,  //!< executed without error, at the commitment
    Failed,     //!< executed with an error, at the commitment
};

struct SignatureOutcome {
    SignatureState state = SignatureState::Pending;
    std::optional<TransactionFailure> failure;  //!< set when Failed
};

class RpcClient {
  public:
    template <class T>
    using Result = velkor_runtime::Task<std::expected<T, ClientError>>;

    //! A client of the node at `url`; its HTTP transfers run on `executor`.
    [[nodiscard]] static std::expected<RpcClient, ClientError> build(velkor_runtime::Executor executor,
                                                                     std::string url,
                                                                     RpcClientOptions options = {},
                                                                     ConfirmOptions confirm = {});

    Commitment commitment() const { return options_.commitment; }

    //! getHealth with null parameters; any string result is healthy.
    Result<void> get_health() const;
    //! getBalance at the client's commitment: the lamports.
    Result<uint64_t> get_balance(Pubkey address) const;
    //! getLatestBlockhash at the client's commitment.
    Result<LatestBlockhash> get_latest_blockhash() const;
    Result<LatestBlockhash> get_latest_blockhash_with_commitment(Commitment commitment) const;
    //! isBlockhashValid: whether a transaction with this blockhash can still be processed.
    Result<bool> is_blockhash_valid(Hash blockhash, Commitment commitment) const;

    //! sendTransaction with `config`: the signature once the node has accepted the transaction. A
    //! reply naming another signature than the transaction's first is an error.
    Result<Signature> send_transaction_with_config(Transaction transaction,
                                                   SendTransactionConfig config) const;
    //! getSignatureStatuses: one entry per signature, none where the node has no status.
    Result<std::vector<std::optional<TransactionStatus>>> get_signature_statuses(
        std::vector<Signature> signatures) const;
    //! The state of one signature at `commitment`.
    Result<SignatureOutcome> get_signature_status_with_commitment(Signature signature,
                                                                  Commitment commitment) const;
    //! Sends with preflight at `commitment`, then polls the status until the transaction reaches
    //! `commitment` (see ConfirmOptions), showing a spinner on a terminal meanwhile. A failed send,
    //! a failed transaction, an expired blockhash or the poll limit is an error.
    Result<Signature> send_and_confirm_transaction_with_spinner_and_commitment(Transaction transaction,
                                                                               Commitment commitment) const;
    //! The same at the client's commitment.
    Result<Signature> send_and_confirm_transaction_with_spinner(Transaction transaction) const;

    //! getAccountInfo at the client's commitment, data asked as "base64+zstd" and decoded. An address
    //! without an account is an AccountNotFound error.
    Result<Account> get_account(Pubkey address) const;
    //! getTokenAccountBalance at the client's commitment.
    Result<TokenAmount> get_token_account_balance(Pubkey token_account) const;

    //! One JSON-RPC call: the reply's "result", or the error. Status 429 is retried up to five
    //! times, with the pause of zelora_rpc_client::http_sender::rate_limit_pause.
    Result<zelora_json::Value> send(std::string method, zelora_json::Value params) const;

  private:
    RpcClient(velkor_http::Client http, std::string url, RpcClientOptions options, ConfirmOptions confirm)
        : http_(std::move(http)),
          url_(std::move(url)),
          options_(options),
          confirm_(std::move(confirm)),
          next_id_(std::make_shared<std::atomic<uint64_t>>(1)) {}

    velkor_http::Client http_;
    std::string url_;
    RpcClientOptions options_;
    ConfirmOptions confirm_;
    std::shared_ptr<std::atomic<uint64_t>> next_id_;
};

}  // namespace velkor_solana
