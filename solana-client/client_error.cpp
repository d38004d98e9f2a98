/*
 * Builds each kind of ClientError with its operator text and keeps the structured cause beside it:
 * the HTTP error, the JSON-RPC error object, or the on-chain failure. Each factory formats the
 * display text once, so display() only returns it. debug() assembles a record of request, kind and
 * text. TransactionFailure always keeps the node's JSON of a failure and holds a typed error only
 * when one can be read; its texts fall back to an excerpt of that JSON.
 */
#include "solana-client/client_error.hpp"

#include <fmt/format.h>

#include "sdk/debug-text/debug_text.hpp"

namespace velkor_solana {

TransactionFailure TransactionFailure::from_json(const zelora_json::Value& value) {
    // The JSON text is kept even when the typed read succeeds, so both forms stay available.
    TransactionFailure failure{.error = std::nullopt, .json = zelora_json::dump(value)};
    if (auto known = zelora_json::read<TransactionError>(value)) failure.error = std::move(*known);
    return failure;
}

std::string TransactionFailure::display() const {
    return error ? error->display() : "transaction error " + zelora_debug::excerpt(json);
}

std::string TransactionFailure::debug() const { return error ? error->debug() : zelora_debug::excerpt(json); }

// Reaches "Unknown" only for a value outside the enumerators, such as one cast from an integer.
std::string debug(ClientError::Kind kind) {
    switch (kind) {
        case ClientError::Kind::Http:
            return "Http";
        case ClientError::Kind::Rpc:
            return "Rpc";
        case ClientError::Kind::Reply:
            return "Reply";
        case ClientError::Kind::AccountNotFound:
            return "AccountNotFound";
        case ClientError::Kind::SignatureMismatch:
            return "SignatureMismatch";
        case ClientError::Kind::TransactionFailed:
            return "TransactionFailed";
        case ClientError::Kind::BlockhashExpired:
            return "BlockhashExpired";
        case ClientError::Kind::ConfirmationTimeout:
            return "ConfirmationTimeout";
    }
    return "Unknown";
}

ClientError ClientError::http(std::string method, velkor_http::Error error) {
    // The display text is taken from the error before the error is moved into http_.
    ClientError out(Kind::Http, std::move(method), error.display());
    out.http_ = std::move(error);
    return out;
}

// "RPC response error {code}: {message}", and for a failed preflight simulation the number of its
// log lines with the last one, which usually names the failing program.
ClientError ClientError::rpc(std::string method, RpcErrorObject error) {
    std::string text = fmt::format("RPC response error {}: {}", error.code, error.message);
    if (!error.simulation_logs.empty()) {
        // With three log lines this appends "; 3 log messages, last: " and then the third line;
        // with a single line the plural s is dropped.
        text += fmt::format("; {} log message{}, last: {}", error.simulation_logs.size(),
                            error.simulation_logs.size() == 1 ? "" : "s", error.simulation_logs.back());
    }
    ClientError out(Kind::Rpc, std::move(method), std::move(text));
    // The simulation failure is copied before the move below empties error, which lets
    // transaction_failure() also answer for a failed preflight.
    out.failure_ = error.simulation_error;
    out.rpc_ = std::move(error);
    return out;
}

ClientError ClientError::reply(std::string method, std::string url, std::string detail) {
    std::string text = fmt::format("invalid reply to {} from {}: {}", method, url, detail);
    return ClientError(Kind::Reply, std::move(method), std::move(text));
}

ClientError ClientError::account_not_found(zelora_pubkey::Pubkey address) {
    // The request is fixed to the one method that looks up accounts, whatever call led here.
    return ClientError(Kind::AccountNotFound, "getAccountInfo",
                       fmt::format("AccountNotFound: pubkey={}", address));
}

ClientError ClientError::signature_mismatch(zelora_signature::Signature sent,
                                            zelora_signature::Signature returned) {
    return ClientError(Kind::SignatureMismatch, "sendTransaction",
                       fmt::format("node returned signature {} for transaction {}", returned, sent));
}

ClientError ClientError::transaction_failed(zelora_signature::Signature signature,
                                            TransactionFailure failure) {
    // Errors of the confirmation wait carry an empty request.
    ClientError out(Kind::TransactionFailed, "",
                    fmt::format("transaction {} failed: {}", signature, failure.display()));
    out.failure_ = std::move(failure);
    return out;
}

ClientError ClientError::blockhash_expired(zelora_signature::Signature signature) {
    return ClientError(
        Kind::BlockhashExpired, "",
        fmt::format("transaction {} was not confirmed before its blockhash expired", signature));
}

ClientError ClientError::confirmation_timeout(zelora_signature::Signature signature,
                                              zelora_sdk::commitment_config::Commitment commitment,
                                              std::string waited) {
    return ClientError(Kind::ConfirmationTimeout, "",
                       fmt::format("transaction {} did not reach commitment \"{}\" within {}", signature,
                                   zelora_sdk::commitment_config::display(commitment), waited));
}

// The pointer refers into this error, so it stays valid only while this ClientError lives
// unchanged.
const TransactionFailure* ClientError::transaction_failure() const { return failure_ ? &*failure_ : nullptr; }

std::string ClientError::debug() const {
    // An empty request is shown as none rather than as a quoted empty string.
    const std::optional<std::string> request =
        request_.empty() ? std::nullopt : std::optional(zelora_debug::quoted(request_));
    return zelora_debug::record("ClientError", {{"request", zelora_debug::option(request)},
                                                {"kind", velkor_solana::debug(kind_)},
                                                {"text", zelora_debug::quoted(display_)}});
}

}  // namespace velkor_solana
