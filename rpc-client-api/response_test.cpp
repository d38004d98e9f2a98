#include "rpc-client-api/response.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/support/read_cases.hpp"

namespace {

using namespace zelora_rpc_client_api::response;
using velkor_test::expect_reads;

std::string context_text(const RpcResponseContext& c) {
    return fmt::format("slot={} api={}", c.slot, c.api_version ? c.api_version->display() : "None");
}

TEST(Response, reads_envelope_with_integer_value) {
    expect_reads<Response<uint64_t>>(
        {
            {R"({"context":{"slot":5},"value":7})", "slot=5 api=None value=7"},
            {R"([[5,null],7])", "slot=5 api=None value=7"},
            {R"({"value":7,"context":[5,null],"extra":[1,2]})", "slot=5 api=None value=7"},
            {R"({"context":{"slot":5,"apiVersion":null},"value":7})", "slot=5 api=None value=7"},
            {R"({"context":{"slot":5}})", "error: missing field `value`"},
            {R"({"value":"x","context":{"slot":5},"value":7})", "slot=5 api=None value=7"},
            {R"({"context":{"slot":"x"},"context":{"slot":6},"value":7})", "slot=6 api=None value=7"},
            // A repeated key is read in the place of its first occurrence, with its last value.
            {R"({"value":7,"context":{"slot":"x"},"value":"y"})",
             R"(error: invalid type: string "y", expected u64)"},
            {R"({})", "error: missing field `context`"},
            {R"({"context":{"slot":5},"value":"7"})", R"(error: invalid type: string "7", expected u64)"},
            {R"({"context":{"slot":5.0},"value":7})",
             "error: invalid type: floating point `5.0`, expected u64"},
            {R"({"context":{"slot":-1},"value":7})", "error: invalid value: integer `-1`, expected u64"},
            {R"({"context":null,"value":7})",
             "error: invalid type: null, expected struct RpcResponseContext"},
            {R"({"context":[5],"value":7})",
             "error: invalid length 1, expected struct RpcResponseContext with 2 elements"},
            {R"([[5,null]])", "error: invalid length 1, expected struct Response with 2 elements"},
            {R"([[5,null],7,8])", "error: invalid length 3, expected fewer elements in array"},
            {R"(null)", "error: invalid type: null, expected struct Response"},
            {R"("x")", R"(error: invalid type: string "x", expected struct Response)"},
        },
        [](const Response<uint64_t>& r) {
            return fmt::format("{} value={}", context_text(r.context), r.value);
        });
}

TEST(Response, reads_api_version_and_fails_whole_reply_on_a_bad_one) {
    expect_reads<Response<bool>>(
        {
            {R"({"context":{"slot":5,"apiVersion":"2.1.6"},"value":true})", "slot=5 api=2.1.6 value=true"},
            {R"({"context":{"slot":5,"apiVersion":"1.0.0-rc.1+b.01"},"value":false})",
             "slot=5 api=1.0.0-rc.1+b.01 value=false"},
            {R"({"context":{"slot":5,"apiVersion":"2.1"},"value":true})",
             "error: unexpected end of input after minor version number"},
            {R"({"context":{"slot":5,"apiVersion":"v2.1.6"},"value":true})",
             "error: unexpected character 'v' while parsing major version number"},
            {R"({"context":{"slot":5,"apiVersion":216},"value":true})",
             "error: invalid type: integer `216`, expected a string"},
            {R"({"context":{"slot":5},"value":1})", "error: invalid type: integer `1`, expected a boolean"},
        },
        [](const Response<bool>& r) { return fmt::format("{} value={}", context_text(r.context), r.value); });
}

TEST(Response, optional_value_may_be_absent_or_null) {
    expect_reads<Response<std::optional<uint64_t>>>(
        {
            {R"({"context":{"slot":5}})", "slot=5 value=None"},
            {R"({"context":{"slot":5},"value":null})", "slot=5 value=None"},
            {R"({"context":{"slot":5},"value":3})", "slot=5 value=3"},
            {R"([[5,null],null])", "slot=5 value=None"},
            {R"([[5,null]])", "error: invalid length 1, expected struct Response with 2 elements"},
            {R"({"value":3})", "error: missing field `context`"},
        },
        [](const Response<std::optional<uint64_t>>& r) {
            return fmt::format("slot={} value={}", r.context.slot,
                               r.value ? std::to_string(*r.value) : "None");
        });
}

TEST(Response, account_reply_value_is_optional) {
    using zelora_account_decoder_client_types::UiAccount;
    const std::string account =
        R"({"lamports":1,"data":["","base64+zstd"],"owner":"o","executable":false,"rentEpoch":0,"space":0})";
    expect_reads<Response<std::optional<UiAccount>>>(
        {
            {R"({"context":{"slot":5},"value":null})", "slot=5 None"},
            {R"({"context":{"slot":5}})", "slot=5 None"},
            {R"({"context":{"slot":5},"value":)" + account + "}",
             R"(slot=5 UiAccount { lamports: 1, data: Binary("", Base64Zstd), owner: "o", executable: false, )"
             R"(rent_epoch: 0, space: Some(0) })"},
            {R"({"value":)" + account + "}", "error: missing field `context`"},
            {R"({"context":{"slot":5},"value":{"lamports":1}})", "error: missing field `data`"},
        },
        [](const Response<std::optional<UiAccount>>& r) {
            return fmt::format("slot={} {}", r.context.slot, r.value ? r.value->debug() : "None");
        });
}

TEST(RpcApiVersion, parses_semantic_versions) {
    struct VersionCase {
        const char* text;
        std::string expected;
    };
    const VersionCase cases[] = {
        {"2.1.6", "2.1.6"},
        {"0.0.0", "0.0.0"},
        {"18446744073709551615.0.1", "18446744073709551615.0.1"},
        {"1.2.3-alpha.0.x-y+001.sha", "1.2.3-alpha.0.x-y+001.sha"},
        {"1.2.3+build", "1.2.3+build"},
        {"", "error: empty string, expected a semver version"},
        {"1", "error: unexpected end of input after major version number"},
        {"1.2.", "error: unexpected end of input while parsing patch version number"},
        {"01.2.3", "error: invalid leading zero in major version number"},
        {"1.2.3-01", "error: invalid leading zero in pre-release identifier"},
        {"1.2.3-", "error: unexpected end of input while parsing pre-release identifier"},
        {"1.2.3-a..b", "error: empty identifier segment in pre-release identifier"},
        {"1.2.3+", "error: unexpected end of input while parsing build metadata"},
        {"1.2.3 ", "error: unexpected character ' ' after patch version number"},
        {" 1.2.3", "error: unexpected character ' ' while parsing major version number"},
        {"18446744073709551616.0.0", "error: value of major version number exceeds the 64-bit range"},
        {"1.2.3-a$", "error: unexpected character '$' after pre-release identifier"},
    };
    for (const auto& c : cases) {
        auto v = RpcApiVersion::parse(c.text);
        EXPECT_EQ(v ? v->display() : "error: " + v.error(), c.expected) << c.text;
    }
    auto v = RpcApiVersion::parse("1.2.3-rc.1+b");
    ASSERT_TRUE(v);
    EXPECT_EQ(*v, (RpcApiVersion{1, 2, 3, {"rc", "1"}, {"b"}}));
}

TEST(RpcBlockhash, reads_any_text_and_integer_height) {
    expect_reads<RpcBlockhash>(
        {
            {R"({"blockhash":"not base58 at all","lastValidBlockHeight":9})",
             R"(RpcBlockhash { blockhash: "not base58 at all", last_valid_block_height: 9 })"},
            {R"(["h",9])", R"(RpcBlockhash { blockhash: "h", last_valid_block_height: 9 })"},
            {R"({"blockhash":"h","lastValidBlockHeight":1e3})",
             "error: invalid type: floating point `1000.0`, expected u64"},
            {R"({"blockhash":"h"})", "error: missing field `lastValidBlockHeight`"},
            {R"(["h"])", "error: invalid length 1, expected struct RpcBlockhash with 2 elements"},
            {R"(true)", "error: invalid type: boolean `true`, expected struct RpcBlockhash"},
        },
        [](const RpcBlockhash& b) { return b.debug(); });
}

TEST(RpcSimulateTransactionResult, reads_members_all_optional) {
    const std::string all_none =
        "RpcSimulateTransactionResult { err: None, logs: None, accounts: None, units_consumed: None, "
        "return_data: None, inner_instructions: None, replacement_blockhash: None }";
    const std::string no_fit = "error: data did not match any variant of untagged enum UiInstruction";
    expect_reads<RpcSimulateTransactionResult>(
        {
            {R"({})", all_none},
            {R"({"err":null,"logs":null,"accounts":null,"unitsConsumed":null,"returnData":null,)"
             R"("innerInstructions":null,"replacementBlockhash":null})",
             all_none},
            {R"([null,null,null,null,null,null,null])", all_none},
            {R"([null,null,null,null,null,null])",
             "error: invalid length 6, expected struct RpcSimulateTransactionResult with 7 elements"},
            {R"([null,null,null,null,null,null,null,null])",
             "error: invalid length 8, expected fewer elements in array"},
            {R"({"err":{"InstructionError":[0,{"Custom":1}]},"logs":["Program log: \"already in use\"","b"],)"
             R"("accounts":[null,{"lamports":1,"data":["","base64"],"owner":"o","executable":true,"rentEpoch":2}],)"
             R"("unitsConsumed":150,"returnData":{"programId":"P","data":["AQ==","base64"]},)"
             R"("innerInstructions":[{"index":0,"instructions":[{"programIdIndex":2,"accounts":[0,1],"data":"x"}]}],)"
             R"("replacementBlockhash":{"blockhash":"h","lastValidBlockHeight":9}})",
             R"(RpcSimulateTransactionResult { err: Some(InstructionError(0, Custom(1))), )"
             R"(logs: Some(["Program log: \"already in use\"", "b"]), )"
             R"(accounts: Some([None, Some(UiAccount { lamports: 1, data: Binary("", Base64), owner: "o", )"
             R"(executable: true, rent_epoch: 2, space: None })]), units_consumed: Some(150), )"
             R"(return_data: Some(UiTransactionReturnData { program_id: "P", data: ("AQ==", Base64) }), )"
             R"(inner_instructions: Some([UiInnerInstructions { index: 0, instructions: [Compiled(UiCompiledInstruction )"
             R"({ program_id_index: 2, accounts: [0, 1], data: "x", stack_height: None })] }]), )"
             R"(replacement_blockhash: Some(RpcBlockhash { blockhash: "h", last_valid_block_height: 9 }) })"},
            {R"({"logs":["a"],"unknown":{"x":1}})",
             R"(RpcSimulateTransactionResult { err: None, logs: Some(["a"]), accounts: None, units_consumed: None, )"
             R"(return_data: None, inner_instructions: None, replacement_blockhash: None })"},
            {R"({"innerInstructions":[{"index":0,"instructions":[{"program":"p","programId":"P"}]}]})",
             no_fit},
            {R"({"innerInstructions":[{"index":0,"instructions":[{"programIdIndex":256,"accounts":[0],"data":"x"}]}]})",
             no_fit},
            {R"({"returnData":{"programId":"P","data":["AQ==","base58"]}})",
             "error: unknown variant `base58`, expected `base64`"},
            {R"({"err":"NoSuchError","logs":[]})",
             "error: unknown variant `NoSuchError`, expected one of "
             "`AccountInUse`, `AccountLoadedTwice`, `AccountNotFound`, "
             "`ProgramAccountNotFound`, `InsufficientFundsForFee`, "
             "`InvalidAccountForFee`, `AlreadyProcessed`, `BlockhashNotFound`, "
             "`InstructionError`, `CallChainTooDeep`, `MissingSignatureForFee`, "
             "`InvalidAccountIndex`, `SignatureFailure`, "
             "`InvalidProgramForExecution`, `SanitizeFailure`, "
             "`ClusterMaintenance`, `AccountBorrowOutstanding`, "
             "`WouldExceedMaxBlockCostLimit`, `UnsupportedVersion`, "
             "`InvalidWritableAccount`, `WouldExceedMaxAccountCostLimit`, "
             "`WouldExceedAccountDataBlockLimit`, `TooManyAccountLocks`, "
             "`InvalidRentPayingAccount`, `WouldExceedMaxVoteCostLimit`, "
             "`WouldExceedAccountDataTotalLimit`, `DuplicateInstruction`, "
             "`InsufficientFundsForRent`, `MaxLoadedAccountsDataSizeExceeded`, "
             "`InvalidLoadedAccountsDataSizeLimit`, `ResanitizationNeeded`, "
             "`ProgramExecutionTemporarilyRestricted`, `UnbalancedTransaction`, "
             "`ProgramCacheHitMaxLimit`, `InvalidOpenIdSignature`, "
             "`InvalidOpenIdZKSignature`, `SessionKeyExpired`, "
             "`UnsupportedProgramUpdateInBatchedTransaction`"},
            {R"({"logs":[1]})", "error: invalid type: integer `1`, expected a string"},
            {R"({"unitsConsumed":-1})", "error: invalid value: integer `-1`, expected u64"},
            {R"({"accounts":[{"lamports":1}]})", "error: missing field `data`"},
            {R"({"replacementBlockhash":["h"]})",
             "error: invalid length 1, expected struct RpcBlockhash with 2 elements"},
            {R"("x")", R"(error: invalid type: string "x", expected struct RpcSimulateTransactionResult)"},
        },
        [](const RpcSimulateTransactionResult& r) { return r.debug(); });
}

TEST(RpcSimulateTransactionResult, accounts_list_keeps_absent_items) {
    auto value = zelora_json::parse(
        R"({"accounts":[null,{"lamports":3,"data":"","owner":"o","executable":false,"rentEpoch":0,"space":0}]})");
    ASSERT_TRUE(value);
    auto result = zelora_json::read<RpcSimulateTransactionResult>(*value);
    ASSERT_TRUE(result);
    ASSERT_TRUE(result->accounts);
    ASSERT_EQ(result->accounts->size(), 2u);
    EXPECT_FALSE((*result->accounts)[0]);
    ASSERT_TRUE((*result->accounts)[1]);
    EXPECT_EQ((*result->accounts)[1]->lamports, 3u);
    EXPECT_EQ((*result->accounts)[1]->space, 0u);
}

TEST(ReplyParsing, refuses_deep_nesting_without_overflowing_the_stack) {
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    auto value = zelora_json::parse(deep);
    ASSERT_FALSE(value);
    EXPECT_EQ(value.error().message, "JSON nesting deeper than 128 levels");

    const std::string deep_objects = R"({"context":{"slot":1},"value":)" + std::string(100000, '[');
    EXPECT_FALSE(zelora_json::parse(deep_objects));
}

}  // namespace
