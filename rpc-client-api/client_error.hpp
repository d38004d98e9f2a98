#pragma once
// The one error of every Zelora RPC client call: the request it belongs to, when known, and what
// failed.

#include <concepts>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "rpc-client-api/request.hpp"
#include "sdk/json/json.hpp"
#include "sdk/pubkey/pubkey.hpp"
#include "sdk/src/signer/signer.hpp"
#include "sdk/transaction-error/transaction_error.hpp"

namespace zelora_rpc_client_api::client_error {

using request::RpcError;
using request::RpcRequest;
using zelora_sdk::signer::SignerError;
using zelora_transaction_error::TransactionError;

//! One link of a cause chain, as that cause prints.
struct Cause {
    std::string display;
    std::string debug;
    bool operator==(const Cause&) const = default;
};

// An error of a layer below the client (the platform's I/O, the HTTP client), kept as the texts it
// prints and its own cause chain; the transport builds it from its errors, so this library does not
// depend on that layer.
template <class Layer>
struct LayerError {
    std::string display_text;
    std::string debug_text;
    std::vector<Cause> causes;  //!< its own causes, nearest first
};
using IoError = LayerError<struct IoLayer>;
using HttpError = LayerError<struct HttpLayer>;

//! A general error raised by a middleware of the HTTP client: its outermost message and debug text.
struct MiddlewareError {
    std::string display_text;
    std::string debug_text;
};

// What failed. One value per variant, in this order: Io, Http, Middleware, RpcError, Json,
// SigningError, TransactionError, Custom.
class ErrorKind {
  public:
    struct Custom {
        std::string text;
    };
    using Variant = std::variant<IoError, HttpError, MiddlewareError, RpcError, zelora_json::ReadError,
                                 SignerError, TransactionError, Custom>;

    ErrorKind(IoError error) : value_(std::move(error)) {}
    ErrorKind(HttpError error) : value_(std::move(error)) {}
    ErrorKind(MiddlewareError error) : value_(std::move(error)) {}
    ErrorKind(RpcError error) : value_(std::move(error)) {}
    ErrorKind(zelora_json::ReadError error) : value_(std::move(error)) {}
    ErrorKind(SignerError error) : value_(std::move(error)) {}
    ErrorKind(TransactionError error) : value_(std::move(error)) {}
    ErrorKind(Custom error) : value_(std::move(error)) {}

    const Variant& variant() const { return value_; }
    template <class T>
    const T* get_if() const {
        return std::get_if<T>(&value_);
    }

    //! The carried error's text; "Middleware: {}" and "Custom: {}" for those two.
    std::string display() const;
    //! The variant name and the carried value's debug text: RpcError(ForUser("T")).
    std::string debug() const;
    //! The carried error's cause chain, nearest first: an I/O or HTTP error's own causes, the
    //! transaction or presigner error inside a signer error; empty otherwise.
    std::vector<Cause> causes() const;

  private:
    Variant value_;
};

// The error of a client call. Built from a kind or from any lower-layer error, with no request; the
// generic send attaches the request of the call.
class Error {
  public:
    //! From a kind or anything an `ErrorKind` is made of (an `RpcError`, a `ReadError`, ...).
    template <class T>
    requires std::constructible_from<ErrorKind, T&&> Error(T&& kind) : kind_(std::forward<T>(kind)) {}

    //! The answer for an address the node has no account at: the user text "AccountNotFound:
    //! pubkey={address}", marked with the address.
    [[nodiscard]] static Error account_not_found(const zelora_pubkey::Pubkey& address);

    const std::optional<RpcRequest>& request() const { return request_; }
    const ErrorKind& kind() const { return kind_; }
    //! The address of an `account_not_found` error; nothing for every other error, a failed
    //! account request among them.
    const std::optional<zelora_pubkey::Pubkey>& missing_account() const { return missing_account_; }

    //! The same error with `request` set (replacing any earlier one); the kind is unchanged.
    [[nodiscard]] Error with_request(RpcRequest request) && {
        request_ = request;
        return std::move(*this);
    }
    [[nodiscard]] Error with_request(RpcRequest request) const& { return Error(*this).with_request(request); }

    //! The kind's display text; the request is never part of it.
    std::string display() const { return kind_.display(); }
    //! Error { request: None, kind: ... } or Error { request: Some(GetAccountInfo), kind: ... }.
    std::string debug() const;
    //! The kind first, then the kind's own causes.
    std::vector<Cause> causes() const;

  private:
    std::optional<RpcRequest> request_;
    ErrorKind kind_;
    std::optional<zelora_pubkey::Pubkey> missing_account_;
};

}  // namespace zelora_rpc_client_api::client_error
