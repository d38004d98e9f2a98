#pragma once
// Errors of the Solana JSON-RPC client. Every error has a one-line display text for operators (URLs
// in it are redacted) and a debug text with its structure.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "http-client/error.hpp"
#include "sdk/json/json.hpp"
#include "sdk/pubkey/pubkey.hpp"
#include "sdk/signature/signature.hpp"
#include "sdk/src/commitment-config/commitment_config.hpp"
#include "sdk/transaction-error/transaction_error.hpp"

namespace velkor_solana {

using zelora_transaction_error::TransactionError;

//! Why a transaction failed on chain, as a node reported it. Solana may name failures our
//! enumeration does not know; those keep the node's JSON text.
struct TransactionFailure {
    std::optional<TransactionError> error;  //!< the failure, when its variant is known
    std::string json;                       //!< the node's compact JSON of it

    //! Reads any JSON value; never fails.
    static TransactionFailure from_json(const zelora_json::Value& value);

    //! The error's display text, else "transaction error {json}" (a long JSON text in part).
    std::string display() const;
    //! The error's debug text, else the JSON text (a long one in part).
    std::string debug() const;

    bool operator==(const TransactionFailure&) const = default;
};

//! The "error" member of a JSON-RPC reply.
struct RpcErrorObject {
    int64_t code = 0;
    std::string message;
    std::optional<zelora_json::Value> data;
    //! From the data of a failed preflight simulation: its transaction error and its log lines.
    std::optional<TransactionFailure> simulation_error;
    std::vector<std::string> simulation_logs;

    bool operator==(const RpcErrorObject&) const = default;
};

class ClientError {
  public:
    enum class Kind {
        Http,                //!< the request could not be made or the node answered with an HTTP error
        Rpc,                 //!< the node answered with a JSON-RPC error object
        Reply,               //!< the reply could not be read
        AccountNotFound,     //!< the node has no account at the address
        SignatureMismatch,   //!< the node named another signature than the transaction's
        TransactionFailed,   //!< the transaction was executed and failed
        BlockhashExpired,    //!< the transaction's blockhash expired before it was confirmed
        ConfirmationTimeout  //!< confirmation was still missing when the wait's limit ran out
    };

    static ClientError http(std::string method, velkor_http::Error error);
    static ClientError rpc(std::string method, RpcErrorObject error);
    //! `detail` says what was wrong; `url` is the redacted node URL.
    static ClientError reply(std::string method, std::string url, std::string detail);
    static ClientError account_not_found(zelora_pubkey::Pubkey address);
    static ClientError signature_mismatch(zelora_signature::Signature sent,
                                          zelora_signature::Signature returned);
    static ClientError transaction_failed(zelora_signature::Signature signature, TransactionFailure failure);
    static ClientError blockhash_expired(zelora_signature::Signature signature);
    static ClientError confirmation_timeout(zelora_signature::Signature signature,
                                            zelora_sdk::commitment_config::Commitment commitment,
                                            std::string waited);

    Kind kind() const { return kind_; }
    //! The JSON-RPC method of the failed request; empty for errors of the confirmation wait.
    const std::string& request() const { return request_; }
    [[nodiscard]] const std::optional<velkor_http::Error>& http_error() const { return http_; }
    [[nodiscard]] const std::optional<RpcErrorObject>& rpc_error() const { return rpc_; }
    //! The failure of TransactionFailed, and of an Rpc error of a failed preflight when known.
    const TransactionFailure* transaction_failure() const;

    std::string display() const { return display_; }
    //! ClientError { request: Some("getBalance"), kind: Rpc, text: "..." }
    std::string debug() const;

  private:
    ClientError(Kind kind, std::string request, std::string display)
        : kind_(kind), request_(std::move(request)), display_(std::move(display)) {}

    Kind kind_;
    std::string request_;
    std::string display_;
    std::optional<velkor_http::Error> http_;
    std::optional<RpcErrorObject> rpc_;
    std::optional<TransactionFailure> failure_;
};

//! The variant name: Http, Rpc, Reply, ...
std::string debug(ClientError::Kind kind);

}  // namespace velkor_solana
