#pragma once
// Reply records of the node's JSON-RPC methods: the envelope (context around a method's value) and
// the small records several methods share. They are only read, never written.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "account-decoder-client-types/account_decoder_client_types.hpp"
#include "sdk/json/json.hpp"
#include "sdk/transaction-error/transaction_error.hpp"
#include "transaction-status-client-types/transaction_status_client_types.hpp"

namespace zelora_rpc_client_api::response {

//! A Semantic Versioning 2.0.0 version, the node's RPC interface version ("2.1.6").
struct RpcApiVersion {
    uint64_t major = 0;
    uint64_t minor = 0;
    uint64_t patch = 0;
    std::vector<std::string> pre_release;  //!< empty when the version has none
    std::vector<std::string> build;        //!< empty when the version has none

    //! The version of a text such as "1.2.3-rc.1+build.5"; nothing may precede or follow it.
    [[nodiscard]] static std::expected<RpcApiVersion, std::string> parse(std::string_view text);
    //! "1.2.3-rc.1+build.5"
    [[nodiscard]] std::string display() const;
    bool operator==(const RpcApiVersion&) const = default;
};

//! Where and how the node evaluated a call.
struct RpcResponseContext {
    uint64_t slot = 0;
    std::optional<RpcApiVersion> api_version;
    bool operator==(const RpcResponseContext&) const = default;
};

//! The envelope of most replies: the node's context and the method's value.
template <class T>
struct Response {
    RpcResponseContext context;
    T value;
};

//! The value of "getLatestBlockhash". The blockhash stays text; callers parse it.
struct RpcBlockhash {
    std::string blockhash;
    uint64_t last_valid_block_height = 0;

    //! RpcBlockhash { blockhash: "...", last_valid_block_height: 7 }
    [[nodiscard]] std::string debug() const;
    bool operator==(const RpcBlockhash&) const = default;
};

//! What a node's simulation of a transaction gave: the "data" of a refused preflight check
//! (error -32002). Every member may be absent.
struct RpcSimulateTransactionResult {
    std::optional<zelora_transaction_error::TransactionError> err;
    std::optional<std::vector<std::string>> logs;  //!< the program log lines, in order
    //! Accounts asked for, each absent or as the node reports it.
    std::optional<std::vector<std::optional<zelora_account_decoder_client_types::UiAccount>>> accounts;
    std::optional<uint64_t> units_consumed;
    std::optional<zelora_transaction_status_client_types::UiTransactionReturnData> return_data;
    std::optional<std::vector<zelora_transaction_status_client_types::UiInnerInstructions>>
        inner_instructions;
    std::optional<RpcBlockhash> replacement_blockhash;

    //! RpcSimulateTransactionResult { err: None, logs: Some(["..."]), accounts: None, ... }
    [[nodiscard]] std::string debug() const;
};

}  // namespace zelora_rpc_client_api::response

namespace zelora_json {

template <>
struct Read<zelora_rpc_client_api::response::RpcSimulateTransactionResult> {
    [[nodiscard]] static ReadResult<zelora_rpc_client_api::response::RpcSimulateTransactionResult> from(
        const Value& v);
};

template <>
struct Read<zelora_rpc_client_api::response::RpcApiVersion> {
    [[nodiscard]] static ReadResult<zelora_rpc_client_api::response::RpcApiVersion> from(const Value& v);
};

template <>
struct Read<zelora_rpc_client_api::response::RpcResponseContext> {
    [[nodiscard]] static ReadResult<zelora_rpc_client_api::response::RpcResponseContext> from(const Value& v);
};

template <>
struct Read<zelora_rpc_client_api::response::RpcBlockhash> {
    [[nodiscard]] static ReadResult<zelora_rpc_client_api::response::RpcBlockhash> from(const Value& v);
};

namespace detail {
template <class T>
inline constexpr bool kIsOptional = false;
template <class T>
inline constexpr bool kIsOptional<std::optional<T>> = true;
}  // namespace detail

//! The envelope; "value" may be absent only when the value type is optional.
template <class T>
struct Read<zelora_rpc_client_api::response::Response<T>> {
    [[nodiscard]] static ReadResult<zelora_rpc_client_api::response::Response<T>> from(const Value& v) {
        static constexpr Field kFields[] = {{"context"}, {"value", !detail::kIsOptional<T>}};
        zelora_rpc_client_api::response::RpcResponseContext context;
        std::optional<T> value;
        auto r =
            read_record(v, "struct Response", kFields, [&](size_t i, const Value& f) -> ReadResult<void> {
                if (i == 0) return assign(context, f);
                auto item = read<T>(f);
                if (!item) return std::unexpected(std::move(item.error()));
                value.emplace(std::move(*item));
                return {};
            });
        if (!r) return std::unexpected(std::move(r.error()));
        if constexpr (detail::kIsOptional<T>) {
            return zelora_rpc_client_api::response::Response<T>{std::move(context),
                                                                value ? std::move(*value) : T{}};
        } else {
            return zelora_rpc_client_api::response::Response<T>{std::move(context), std::move(*value)};
        }
    }
};

}  // namespace zelora_json
