#pragma once
// The JSON-RPC methods of a Zelora node and the request envelope the transport posts.

#include <cstdint>
#include <string>
#include <string_view>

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

}  // namespace zelora_rpc_client_api::request
