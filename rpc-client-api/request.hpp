#pragma once
// The JSON-RPC methods of a Zelora node and the request envelope the transport posts.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "rpc-client-api/response.hpp"
#include "sdk/base/stop.hpp"
#include "sdk/json/json.hpp"

namespace zelora_rpc_client_api::request {

// Names the method of one call. A small copyable value: one of the methods the client library knows,
// or `custom` for any other method name.
class RpcRequest {
  public:
    //! The methods in declaration order; the enumerator name is the wire name with its first letter in
    //! upper case.
    enum Kind : uint8_t {
        Custom,
        DeregisterNode,
        GetAccountInfo,
        GetBalance,
        GetBlock,
        GetBlockHeight,
        GetBlockProduction,
        GetBlocks,
        GetBlocksWithLimit,
        GetBlockTime,
        GetClusterNodes,
        GetEpochInfo,
        GetEpochSchedule,
        GetFeeForMessage,
        GetFirstAvailableBlock,
        GetGenesisHash,
        GetHealth,
        GetIdentity,
        GetInflationGovernor,
        GetInflationRate,
        GetInflationReward,
        GetLargestAccounts,
        GetLatestBlockhash,
        GetLeaderSchedule,
        GetMaxRetransmitSlot,
        GetMaxShredInsertSlot,
        GetMinimumBalanceForRentExemption,
        GetMultipleAccounts,
        GetProgramAccounts,
        GetRecentPerformanceSamples,
        GetRecentPrioritizationFees,
        GetHighestSnapshotSlot,
        GetSignaturesForAddress,
        GetSignatureStatuses,
        GetSlot,
        GetSlotLeader,
        GetSlotLeaders,
        GetStorageTurn,
        GetStorageTurnRate,
        GetSlotsPerSegment,
        GetStakeMinimumDelegation,
        GetStoragePubkeysForSlot,
        GetSupply,
        GetTokenAccountBalance,
        GetTokenAccountsByDelegate,
        GetTokenAccountsByOwner,
        GetTokenLargestAccounts,
        GetTokenSupply,
        GetTransaction,
        GetTransactionCount,
        GetVersion,
        GetVoteAccounts,
        IsBlockhashValid,
        MinimumLedgerSlot,
        RegisterNode,
        RequestAirdrop,
        SendTransaction,
        SimulateTransaction,
        SignVote,
        SubmitCrossChainDeposit,
        SubmitCrossChainCompleteSwap,
        SubmitCrossChainCompleteWithdrawal,
        SubmitCrossChainClaim,
        SubmitCrossChainMessage,
        SignCrossChainSwap,
        SignCrossChainWithdrawal,
        GetCrossChainMessageSignatures,
        SignCrossChainInvalidation,
        GetCrossChainSwapSignatures,
        GetCrossChainWithdrawalSignatures,
        GetInvalidateSignatures,
        GetBlsMerkleRootSignatures,
        GetBlsMerkleRoot,
        GetBlsMerkleProof,
        GetCrossChainInfo,
        GetEpochValidators,
    };
    static constexpr size_t kKindCount = GetEpochValidators + 1;

    //! A listed method; `RpcRequest::GetHealth` converts implicitly. `Custom` needs `custom(method)`.
    constexpr RpcRequest(Kind kind) : kind_(kind) {
        if (kind == Custom) zelora_base::stop("a custom request is built with RpcRequest::custom");
    }

    //! Any other method; the name is sent unchanged. Compile-time text only, so it lives as long as
    //! the program.
    static consteval RpcRequest custom(std::string_view method) { return RpcRequest(method); }

    constexpr Kind kind() const { return kind_; }

    //! The wire name; the method text of a custom request, unchanged.
    std::string display() const;
    //! The enumerator name (`GetHealth`); a custom request as Custom { method: "..." }.
    std::string debug() const;

    // JSON-RPC 2.0 request object, members in this order: "jsonrpc" "2.0", "id" as an unsigned
    // integer, "method" the wire name, "params" unchanged. Written compact, e.g.
    // {"jsonrpc":"2.0","id":0,"method":"getHealth","params":null}.
    zelora_json::Value build_request_json(uint64_t id, zelora_json::Value params) const;

    bool operator==(const RpcRequest&) const = default;

  private:
    constexpr explicit RpcRequest(std::string_view method) : kind_(Custom), method_(method) {}

    Kind kind_;
    std::string_view method_;  // set for Custom only
};

// The typed "data" of a node's error object.
class RpcResponseErrorData {
  public:
    struct Empty {};
    //! Code -32002: the node's simulation of a transaction it refused before sending.
    struct SendTransactionPreflightFailure {
        response::RpcSimulateTransactionResult result;
    };
    //! Code -32005: how far the node is behind, when it says.
    struct NodeUnhealthy {
        std::optional<uint64_t> num_slots_behind;
    };
    using Variant = std::variant<Empty, SendTransactionPreflightFailure, NodeUnhealthy>;

    RpcResponseErrorData() = default;
    RpcResponseErrorData(Empty) {}
    RpcResponseErrorData(SendTransactionPreflightFailure data) : value_(std::move(data)) {}
    RpcResponseErrorData(NodeUnhealthy data) : value_(data) {}

    const Variant& variant() const { return value_; }
    template <class T>
    const T* get_if() const {
        return std::get_if<T>(&value_);
    }

    //! A preflight failure lists its log lines ("2 log messages:\n  a\n  b\n"); empty otherwise.
    std::string display() const;
    std::string debug() const;

  private:
    Variant value_;
};

// A failure at the JSON-RPC level: a malformed exchange, a node's error object, a reply field that
// did not parse, or a message for the user.
class RpcError {
  public:
    struct RpcRequestError {
        std::string text;
    };
    //! The node's error object: code, message and typed data.
    struct RpcResponseError {
        int64_t code = 0;
        std::string message;
        RpcResponseErrorData data;
    };
    //! A reply field that did not parse; `expected` names what it should have been ("Hash").
    struct ParseError {
        std::string expected;
    };
    //! A text shown to the user as it is.
    struct ForUser {
        std::string text;
    };
    using Variant = std::variant<RpcRequestError, RpcResponseError, ParseError, ForUser>;

    RpcError(RpcRequestError error) : value_(std::move(error)) {}
    RpcError(RpcResponseError error) : value_(std::move(error)) {}
    RpcError(ParseError error) : value_(std::move(error)) {}
    RpcError(ForUser error) : value_(std::move(error)) {}

    const Variant& variant() const { return value_; }
    template <class T>
    const T* get_if() const {
        return std::get_if<T>(&value_);
    }

    //! "RPC request error: {}", "RPC response error {code}: {message}; {data}",
    //! "parse error: expected {}", or the user text alone.
    std::string display() const;
    std::string debug() const;

  private:
    Variant value_;
};

}  // namespace zelora_rpc_client_api::request
