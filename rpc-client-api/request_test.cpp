/*
 * Checks the request names, the enumerator numbering, equality, the envelope a request builds, and
 * the stop on a kind of Custom. The name test keeps its own copy of the wire-name table. A change
 * to the enum or to the implementation's table must therefore be repeated there, or the loop
 * fails.
 */
#include "rpc-client-api/request.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace zelora_rpc_client_api::request {
namespace {

// Dereferences the parse result without checking, so every text passed in must be valid JSON.
zelora_json::Value json(std::string_view text) { return *zelora_json::parse(text); }

TEST(RpcRequest, prints_wire_and_enumerator_names) {
    struct Case {
        RpcRequest request;
        std::string display;
        std::string debug;
    };
    // Spot checks include the irregular capitalised wire names and custom methods with quotes, a
    // newline or empty text, which display passes through and debug quotes.
    const Case cases[] = {
        {RpcRequest::DeregisterNode, "deregisterNode", "DeregisterNode"},
        {RpcRequest::GetAccountInfo, "getAccountInfo", "GetAccountInfo"},
        {RpcRequest::GetHealth, "getHealth", "GetHealth"},
        {RpcRequest::GetMinimumBalanceForRentExemption, "getMinimumBalanceForRentExemption",
         "GetMinimumBalanceForRentExemption"},
        {RpcRequest::GetHighestSnapshotSlot, "getHighestSnapshotSlot", "GetHighestSnapshotSlot"},
        {RpcRequest::IsBlockhashValid, "isBlockhashValid", "IsBlockhashValid"},
        {RpcRequest::MinimumLedgerSlot, "minimumLedgerSlot", "MinimumLedgerSlot"},
        {RpcRequest::SubmitCrossChainDeposit, "submitCrossChainDeposit", "SubmitCrossChainDeposit"},
        {RpcRequest::SignCrossChainSwap, "SignCrossChainSwap", "SignCrossChainSwap"},
        {RpcRequest::SignCrossChainWithdrawal, "SignCrossChainWithdrawal", "SignCrossChainWithdrawal"},
        {RpcRequest::SignCrossChainInvalidation, "signCrossChainInvalidation", "SignCrossChainInvalidation"},
        {RpcRequest::GetBlsMerkleProof, "getBlsMerkleProof", "GetBlsMerkleProof"},
        {RpcRequest::GetEpochValidators, "getEpochValidators", "GetEpochValidators"},
        {RpcRequest::custom("getFooBar"), "getFooBar", R"(Custom { method: "getFooBar" })"},
        {RpcRequest::custom("odd \"name\"\n"), "odd \"name\"\n", R"(Custom { method: "odd \"name\"\n" })"},
        {RpcRequest::custom(""), "", R"(Custom { method: "" })"},
    };
    // EXPECT_EQ keeps going after a mismatch, so every differing case and rendering is reported in
    // one run.
    for (const auto& c : cases) {
        EXPECT_EQ(c.request.display(), c.display);
        EXPECT_EQ(c.request.debug(), c.debug);
    }
}

// Walks every listed kind, so any shift between the enum and the implementation's table shows up
// as a mismatch at a named enumerator.
TEST(RpcRequest, every_listed_method_prints_its_wire_name_in_table_order) {
    // The node interface's method names, enumerators 1 to 75 in declaration order.
    constexpr std::string_view kWireNames[] = {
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
    // Ties the local table's length to the enum at compile time: 75 names for a kKindCount of 76,
    // since Custom has no wire name.
    static_assert(std::size(kWireNames) == RpcRequest::kKindCount - 1);
    for (size_t i = 0; i < std::size(kWireNames); ++i) {
        // Starts at 1 to skip Custom, whose constructor stops the program.
        const RpcRequest request(static_cast<RpcRequest::Kind>(i + 1));
        std::string enumerator(kWireNames[i]);
        // The expected debug text is derived rather than listed, by upper-casing the first letter.
        // The unsigned char cast keeps std::toupper's argument in its defined range.
        // Already-capitalised names such as "SignCrossChainSwap" come out unchanged.
        enumerator[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(enumerator[0])));
        // Streaming i + 1 labels a failure with the enumerator value.
        EXPECT_EQ(request.display(), kWireNames[i]) << i + 1;
        EXPECT_EQ(request.debug(), enumerator) << i + 1;
    }
}

// Pins enumerator values callers may depend on, e.g. SendTransaction is 56; inserting a method
// anywhere but the end shifts them.
TEST(RpcRequest, keeps_declaration_order) {
    EXPECT_EQ(RpcRequest::Custom, 0);
    EXPECT_EQ(RpcRequest::GetAccountInfo, 2);
    EXPECT_EQ(RpcRequest::GetHealth, 16);
    EXPECT_EQ(RpcRequest::SendTransaction, 56);
    EXPECT_EQ(RpcRequest::SignCrossChainSwap, 64);
    EXPECT_EQ(RpcRequest::GetEpochValidators, 75);
    EXPECT_EQ(RpcRequest::kKindCount, 76u);
}

// The defaulted == compares both the kind and the method text, so a custom request naming a listed
// method is still a different request.
TEST(RpcRequest, compares_custom_by_method_text) {
    EXPECT_EQ(RpcRequest::custom("a"), RpcRequest::custom("a"));
    EXPECT_NE(RpcRequest::custom("a"), RpcRequest::custom("b"));
    EXPECT_NE(RpcRequest::custom("getHealth"), RpcRequest(RpcRequest::GetHealth));
    EXPECT_EQ(RpcRequest(RpcRequest::GetHealth).kind(), RpcRequest::GetHealth);
}

// Compares the dumped text exactly, so the member order jsonrpc, id, method, params and the key
// order inside params are both part of what is checked.
TEST(RpcRequest, builds_compact_request_envelope) {
    struct Case {
        RpcRequest request;
        uint64_t id;
        std::string params;
        std::string expected;
    };
    const Case cases[] = {
        {RpcRequest::GetHealth, 0, "null", R"({"jsonrpc":"2.0","id":0,"method":"getHealth","params":null})"},
        {RpcRequest::GetBalance, std::numeric_limits<uint64_t>::max(),
         R"(["key",{"commitment":"confirmed"}])",
         R"({"jsonrpc":"2.0","id":18446744073709551615,"method":"getBalance",)"
         R"("params":["key",{"commitment":"confirmed"}]})"},
        {RpcRequest::SubmitCrossChainDeposit, 7, R"([{"z":1,"a":{"y":2,"b":3}},{"m":null,"c":[]}])",
         R"({"jsonrpc":"2.0","id":7,"method":"submitCrossChainDeposit",)"
         R"("params":[{"z":1,"a":{"y":2,"b":3}},{"m":null,"c":[]}]})"},
        {RpcRequest::SignCrossChainWithdrawal, 1, "[]",
         R"({"jsonrpc":"2.0","id":1,"method":"SignCrossChainWithdrawal","params":[]})"},
        {RpcRequest::custom("myMethod"), 42, R"("taken as given")",
         R"({"jsonrpc":"2.0","id":42,"method":"myMethod","params":"taken as given"})"},
    };
    for (const auto& c : cases) {
        const auto request = c.request.build_request_json(c.id, json(c.params));
        EXPECT_EQ(zelora_json::dump(request), c.expected) << c.request.debug();
        // The id must stay an unsigned JSON number, even when it is 0.
        EXPECT_TRUE(request["id"].is_number_unsigned());
    }
}

// Constructing from the Custom kind calls the stop routine, which this test expects to end the
// process with the given message.
TEST(RpcRequestDeathTest, custom_kind_without_method_stops) {
    EXPECT_DEATH(RpcRequest{RpcRequest::Custom}, "a custom request is built with RpcRequest::custom");
}

}  // namespace
}  // namespace zelora_rpc_client_api::request
