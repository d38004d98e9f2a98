/*
 * Turns a request kind into the text sent on the wire and shown in diagnostics, wraps call
 * parameters in a JSON-RPC 2.0 envelope, and renders the error values a call can end with. Listed
 * kinds find their wire names by indexing one table with the enumerator value. The table therefore
 * holds one entry per enumerator in declaration order, with a blank slot at index 0 for Custom.
 */
#include "rpc-client-api/request.hpp"

#include <fmt/format.h>

#include <array>
#include <utility>

#include "sdk/debug-text/debug_text.hpp"

namespace zelora_rpc_client_api::request {
namespace {

// Wire names indexed by enumerator; index 0 (Custom) has none of its own.
constexpr std::array<std::string_view, RpcRequest::kKindCount> kWireNames = {
    "",
    "deregisterNode",
    "getAccountInfo",
    "getBalance",
    "getBlock",
    "getBlockHeight",
    "getBlockProduction",
    "getBlocks",
    "getBlocksWithLimit",
    "getBlockTime",
    "getClusterNodes",
    "getEpochInfo",
    "getEpochSchedule",
    "getFeeForMessage",
    "getFirstAvailableBlock",
    "getGenesisHash",
    "getHealth",
    "getIdentity",
    "getInflationGovernor",
    "getInflationRate",
    "getInflationReward",
    "getLargestAccounts",
    "getLatestBlockhash",
    "getLeaderSchedule",
    "getMaxRetransmitSlot",
    "getMaxShredInsertSlot",
    "getMinimumBalanceForRentExemption",
    "getMultipleAccounts",
    "getProgramAccounts",
    "getRecentPerformanceSamples",
    "getRecentPrioritizationFees",
    "getHighestSnapshotSlot",
    "getSignaturesForAddress",
    "getSignatureStatuses",
    "getSlot",
    "getSlotLeader",
    "getSlotLeaders",
    "getStorageTurn",
    "getStorageTurnRate",
    "getSlotsPerSegment",
    "getStakeMinimumDelegation",
    "getStoragePubkeysForSlot",
    "getSupply",
    "getTokenAccountBalance",
    "getTokenAccountsByDelegate",
    "getTokenAccountsByOwner",
    "getTokenLargestAccounts",
    "getTokenSupply",
    "getTransaction",
    "getTransactionCount",
    "getVersion",
    "getVoteAccounts",
    "isBlockhashValid",
    "minimumLedgerSlot",
    "registerNode",
    "requestAirdrop",
    "sendTransaction",
    "simulateTransaction",
    "signVote",
    "submitCrossChainDeposit",
    "submitCrossChainCompleteSwap",
    "submitCrossChainCompleteWithdrawal",
    "submitCrossChainClaim",
    "submitCrossChainMessage",
    "SignCrossChainSwap",
    "SignCrossChainWithdrawal",
    "getCrossChainMessageSignatures",
    "signCrossChainInvalidation",
    "getCrossChainSwapSignatures",
    "getCrossChainWithdrawalSignatures",
    "getInvalidateSignatures",
    "getBlsMerkleRootSignatures",
    "getBlsMerkleRoot",
    "getBlsMerkleProof",
    "getCrossChainInfo",
    "getEpochValidators",
};

}  // namespace

// Custom requests carry their own method text, and every other kind indexes the table directly,
// e.g. GetHealth (16) gives "getHealth". The blank slot 0 is never read here.
std::string RpcRequest::display() const { return std::string(kind_ == Custom ? method_ : kWireNames[kind_]); }

std::string RpcRequest::debug() const {
    // A custom request prints as a record holding its quoted method, e.g. Custom { method:
    // "getFooBar" }.
    if (kind_ == Custom) return zelora_debug::record("Custom", {{"method", zelora_debug::quoted(method_)}});
    std::string name(kWireNames[kind_]);
    // Only a lowercase first letter is raised, so "getHealth" becomes "GetHealth", while
    // "SignCrossChainSwap", already capitalised in the table, stays as it is. Reading name[0]
    // relies on every non-Custom entry being non-empty.
    if (name[0] >= 'a' && name[0] <= 'z') name[0] = static_cast<char>(name[0] - 'a' + 'A');
    return name;
}

// Members are inserted in envelope order. The id is stored from a uint64_t, so it stays an
// unsigned number even at 18446744073709551615. Params is moved in untouched, whatever JSON it
// holds.
zelora_json::Value RpcRequest::build_request_json(uint64_t id, zelora_json::Value params) const {
    zelora_json::Value request = zelora_json::Value::object();
    request["jsonrpc"] = "2.0";
    request["id"] = id;
    request["method"] = display();
    request["params"] = std::move(params);
    return request;
}

std::string RpcResponseErrorData::display() const {
    const auto* failure = get_if<SendTransactionPreflightFailure>();
    // Anything but a preflight failure, or one whose logs field is absent, renders as empty text.
    if (!failure || !failure->result.logs) return {};
    const auto& logs = *failure->result.logs;
    if (logs.empty()) return {};
    // The header line comes first, then each log line indented by two spaces, e.g. logs {"a","b"}
    // give "2 log messages:\n  a\n  b\n".
    std::string text = fmt::format("{} log messages:\n", logs.size());
    for (const auto& line : logs) {
        text += "  ";
        text += line;
        text += '\n';
    }
    return text;
}

std::string RpcResponseErrorData::debug() const {
    if (const auto* unhealthy = get_if<NodeUnhealthy>()) {
        const auto behind = zelora_debug::option(unhealthy->num_slots_behind, zelora_debug::decimal);
        return zelora_debug::record("NodeUnhealthy", {{"num_slots_behind", behind}});
    }
    if (const auto* failure = get_if<SendTransactionPreflightFailure>()) {
        return zelora_debug::tuple("SendTransactionPreflightFailure", {failure->result.debug()});
    }
    // Reached only by the Empty alternative, the one variant case not checked above.
    return "Empty";
}

std::string RpcError::display() const {
    if (const auto* e = get_if<RpcRequestError>()) return "RPC request error: " + e->text;
    if (const auto* e = get_if<RpcResponseError>()) {
        // The data text follows the semicolon and is empty for non-preflight data, e.g. code
        // -32005 with message "m" gives "RPC response error -32005: m; ".
        return fmt::format("RPC response error {}: {}; {}", e->code, e->message, e->data.display());
    }
    if (const auto* e = get_if<ParseError>()) return "parse error: expected " + e->expected;
    // ForUser is the only alternative left after the three checks, so std::get cannot throw here.
    return std::get<ForUser>(value_).text;
}

std::string RpcError::debug() const {
    if (const auto* e = get_if<RpcRequestError>())
        return zelora_debug::tuple("RpcRequestError", {zelora_debug::quoted(e->text)});
    if (const auto* e = get_if<RpcResponseError>()) {
        return zelora_debug::record("RpcResponseError", {{"code", std::to_string(e->code)},
                                                         {"message", zelora_debug::quoted(e->message)},
                                                         {"data", e->data.debug()}});
    }
    if (const auto* e = get_if<ParseError>())
        return zelora_debug::tuple("ParseError", {zelora_debug::quoted(e->expected)});
    return zelora_debug::tuple("ForUser", {zelora_debug::quoted(std::get<ForUser>(value_).text)});
}

}  // namespace zelora_rpc_client_api::request
