/*
 * Checks the exact compact JSON text written for each configuration: key order, null for unset
 * members, a commitment key only when it is set, the bare level for `preflightCommitment`, integer
 * extremes, and replacement of invalid UTF-8. Each case pairs a written value with the text it
 * must dump to.
 */
#include "rpc-client-api/config.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace zelora_rpc_client_api::config;
using zelora_account_decoder_client_types::UiAccountEncoding;
using zelora_account_decoder_client_types::UiDataSliceConfig;
using zelora_transaction_status_client_types::UiTransactionEncoding;

struct Case {
    zelora_json::Value written;
    // The whole dumped text is compared, so key order and spacing both matter.
    std::string expected;  // exact compact JSON text
};

void expect_written(const std::vector<Case>& cases) {
    // Each case is dumped and checked on its own, so a failure names the text that differs.
    for (const auto& c : cases) EXPECT_EQ(zelora_json::dump(c.written), c.expected);
}

// A default-built `CommitmentConfig` writes "finalized", as the third case shows.
TEST(CommitmentConfig, writes_level_alone_or_as_object) {
    expect_written({
        {to_json(CommitmentConfig::confirmed()), R"({"commitment":"confirmed"})"},
        {to_json(CommitmentConfig::processed()), R"({"commitment":"processed"})"},
        {to_json(CommitmentConfig{}), R"({"commitment":"finalized"})"},
        {to_json(Commitment::Processed), R"("processed")"},
    });
}

// With nothing set, "commitment" is left out, yet the other three keys still appear as null. A set
// commitment sits between `dataSlice` and `minContextSlot`. The largest `uint64_t` and an all-zero
// data slice are written as numbers. `Base64Zstd` is written as "base64+zstd".
TEST(RpcAccountInfoConfig, writes_keys_in_order_and_merges_commitment) {
    expect_written({
        {to_json(RpcAccountInfoConfig{UiAccountEncoding::Base64Zstd, std::nullopt,
                                      CommitmentConfig::confirmed(), std::nullopt}),
         R"({"encoding":"base64+zstd","dataSlice":null,"commitment":"confirmed","minContextSlot":null})"},
        {to_json(RpcAccountInfoConfig{}), R"({"encoding":null,"dataSlice":null,"minContextSlot":null})"},
        {to_json(RpcAccountInfoConfig{UiAccountEncoding::Base58, UiDataSliceConfig{0, 0}, std::nullopt,
                                      18446744073709551615u}),
         R"({"encoding":"base58","dataSlice":{"offset":0,"length":0},"minContextSlot":18446744073709551615})"},
        {to_json(RpcAccountInfoConfig{UiAccountEncoding::JsonParsed, UiDataSliceConfig{8, 32},
                                      CommitmentConfig::finalized(), 7}),
         R"({"encoding":"jsonParsed","dataSlice":{"offset":8,"length":32},"commitment":"finalized","minContextSlot":7})"},
        {to_json(RpcAccountInfoConfig{UiAccountEncoding::Binary, std::nullopt, std::nullopt, std::nullopt}),
         R"({"encoding":"binary","dataSlice":null,"minContextSlot":null})"},
        {to_json(RpcAccountInfoConfig{UiAccountEncoding::Base64, std::nullopt, std::nullopt, std::nullopt}),
         R"({"encoding":"base64","dataSlice":null,"minContextSlot":null})"},
    });
}

// Without a commitment, the object holds only `recentBlockhash`, which is written as null when
// unset.
TEST(RpcRequestAirdropConfig, writes_blockhash_then_commitment) {
    expect_written({
        {to_json(RpcRequestAirdropConfig{std::nullopt, CommitmentConfig::confirmed()}),
         R"({"recentBlockhash":null,"commitment":"confirmed"})"},
        {to_json(RpcRequestAirdropConfig{}), R"({"recentBlockhash":null})"},
        {to_json(RpcRequestAirdropConfig{"EtWTRABZaYq6iMfeYKouRu166VU2xqa1wcaWoxPkrZBG",
                                         CommitmentConfig::finalized()}),
         R"({"recentBlockhash":"EtWTRABZaYq6iMfeYKouRu166VU2xqa1wcaWoxPkrZBG","commitment":"finalized"})"},
        // Invalid UTF-8 in a text is replaced by U+FFFD when written, never thrown.
        {to_json(RpcRequestAirdropConfig{std::string("ab\xff\xc3", 4), std::nullopt}),
         "{\"recentBlockhash\":\"ab\xef\xbf\xbd\xef\xbf\xbd\"}"},
    });
}

// The default config writes false and four nulls. A `maxRetries` of 0 is written as 0, so a zero
// count stays distinct from an unset one. `preflightCommitment` is always a bare string or null,
// never an object.
TEST(RpcSendTransactionConfig, writes_bare_preflight_level_and_nulls) {
    expect_written({
        {to_json(RpcSendTransactionConfig{false, Commitment::Finalized, UiTransactionEncoding::Base64,
                                          std::nullopt, std::nullopt}),
         R"({"skipPreflight":false,"preflightCommitment":"finalized","encoding":"base64","maxRetries":null,"minContextSlot":null})"},
        {to_json(RpcSendTransactionConfig{}),
         R"({"skipPreflight":false,"preflightCommitment":null,"encoding":null,"maxRetries":null,"minContextSlot":null})"},
        {to_json(RpcSendTransactionConfig{true, Commitment::Processed, UiTransactionEncoding::Base58, 0,
                                          18446744073709551615u}),
         R"({"skipPreflight":true,"preflightCommitment":"processed","encoding":"base58","maxRetries":0,"minContextSlot":18446744073709551615})"},
        {to_json(RpcSendTransactionConfig{false, std::nullopt, UiTransactionEncoding::JsonParsed, 5,
                                          std::nullopt}),
         R"({"skipPreflight":false,"preflightCommitment":null,"encoding":"jsonParsed","maxRetries":5,"minContextSlot":null})"},
    });
}

}  // namespace
