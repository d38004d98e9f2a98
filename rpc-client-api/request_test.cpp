#include "rpc-client-api/request.hpp"

#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace zelora_rpc_client_api::request {
namespace {

zelora_json::Value json(std::string_view text) { return *zelora_json::parse(text); }

TEST(RpcRequest, prints_wire_and_enumerator_names) {
    struct Case {
        RpcRequest request;
        std::string display;
        std::string debug;
    };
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
    for (const auto& c : cases) {
        EXPECT_EQ(c.request.display(), c.display);
        EXPECT_EQ(c.request.debug(), c.debug);
    }
}

TEST(RpcRequest, keeps_declaration_order) {
    EXPECT_EQ(RpcRequest::Custom, 0);
    EXPECT_EQ(RpcRequest::GetAccountInfo, 2);
    EXPECT_EQ(RpcRequest::GetHealth, 16);
    EXPECT_EQ(RpcRequest::SendTransaction, 56);
    EXPECT_EQ(RpcRequest::SignCrossChainSwap, 64);
    EXPECT_EQ(RpcRequest::GetEpochValidators, 75);
    EXPECT_EQ(RpcRequest::kKindCount, 76u);
}

TEST(RpcRequest, compares_custom_by_method_text) {
    EXPECT_EQ(RpcRequest::custom("a"), RpcRequest::custom("a"));
    EXPECT_NE(RpcRequest::custom("a"), RpcRequest::custom("b"));
    EXPECT_NE(RpcRequest::custom("getHealth"), RpcRequest(RpcRequest::GetHealth));
    EXPECT_EQ(RpcRequest(RpcRequest::GetHealth).kind(), RpcRequest::GetHealth);
}

TEST(RpcRequest, builds_compact_request_envelope) {
    struct Case {
        RpcRequest request;
        uint64_t id;
        std::string params;
        std::string expected;
    };
    const Case cases[] = {
        {RpcRequest::GetHealth, 0, "null", R"({"jsonrpc":"2.0","id":0,"method":"getHealth","params":null})"},
        {RpcRequest::GetBalance, std::numeric_limits<uint64_t>::max(), R"(["key",{"commitment":"confirmed"}])",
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
        EXPECT_TRUE(request["id"].is_number_unsigned());
    }
}

TEST(RpcRequestDeathTest, custom_kind_without_method_stops) {
    EXPECT_DEATH(RpcRequest{RpcRequest::Custom}, "a custom request is built with RpcRequest::custom");
}

}  // namespace
}  // namespace zelora_rpc_client_api::request
