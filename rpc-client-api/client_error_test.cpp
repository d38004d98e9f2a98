/*
 * Tests of the client error types. A table of errors, one or more per kind, is checked against its
 * display and debug texts. Other tests check that attaching a request replaces any earlier one and
 * keeps the kind, that `account_not_found` marks its address while the same text built another way
 * does not, that callers reach nested data through `get_if`, and that `causes()` puts the kind's
 * own link first. Each error is built by implicit conversion from a kind value through `Error`'s
 * constrained constructor.
 */
#include "rpc-client-api/client_error.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace zelora_rpc_client_api::client_error {
namespace {

using request::RpcResponseErrorData;

using zelora_sdk::signer::SignerError;

// Fixes the message at "M", so the expected texts differ only by code and data. Display always
// reads "RPC response error {code}: M; " followed by whatever the data adds.
RpcError response_error(int64_t code, RpcResponseErrorData data) {
    return RpcError::RpcResponseError{code, "M", std::move(data)};
}

// Only `logs` is set on the simulation result. Every other member keeps its default, which debug
// prints as None: `err: None` before logs, and the `kNoneAfterLogs` tail after them.
RpcResponseErrorData preflight(std::optional<std::vector<std::string>> logs) {
    response::RpcSimulateTransactionResult result;
    result.logs = std::move(logs);
    return RpcResponseErrorData::SendTransactionPreflightFailure{std::move(result)};
}

// The debug text of the result members that follow `logs` when all are unset. The preflight cases
// share it, so each one spells out only `err` and `logs`.
constexpr auto kNoneAfterLogs =
    "accounts: None, units_consumed: None, return_data: None, inner_instructions: None, "
    "replacement_blockhash: None";

// Display prints an `RpcError`'s text as it is, so a `ForUser` text is bare, while Middleware and
// Custom get a prefix. Debug wraps the kind's text in its variant name (Json for a `ReadError`,
// SigningError for a `SignerError`) inside `Error { request: ..., kind: ... }`.
TEST(ClientError, prints_display_and_debug_texts) {
    struct Case {
        Error error;
        std::string display;
        std::string debug;
    };
    // Trace of the two-log case: display adds "2 log messages:\n", then each log indented by two
    // spaces and ended by a newline. One log still prints "1 log messages". Unset and empty logs
    // both stop at "; ", and only debug tells them apart: None versus Some([]). `NodeUnhealthy`
    // adds nothing to display, with or without a count. In the last case, the quote and newline
    // appear raw in display but escaped in debug.
    const Case cases[] = {
        {RpcError{RpcError::ForUser{"T"}}, "T", R"(Error { request: None, kind: RpcError(ForUser("T")) })"},
        {Error{RpcError{RpcError::ForUser{"T"}}}.with_request(RpcRequest::GetAccountInfo), "T",
         R"(Error { request: Some(GetAccountInfo), kind: RpcError(ForUser("T")) })"},
        {ErrorKind::Custom{"T"}, "Custom: T", R"(Error { request: None, kind: Custom("T") })"},
        {RpcError{RpcError::ParseError{"Hash"}}, "parse error: expected Hash",
         R"(Error { request: None, kind: RpcError(ParseError("Hash")) })"},
        {RpcError{RpcError::RpcRequestError{"Failed to deserialize RPC error response: {} [x]"}},
         "RPC request error: Failed to deserialize RPC error response: {} [x]",
         R"(Error { request: None, kind: RpcError(RpcRequestError("Failed to deserialize RPC error response: {} [x]")) })"},
        {response_error(-32005, RpcResponseErrorData::NodeUnhealthy{12}), "RPC response error -32005: M; ",
         R"(Error { request: None, kind: RpcError(RpcResponseError { code: -32005, message: "M", )"
         R"(data: NodeUnhealthy { num_slots_behind: Some(12) } }) })"},
        {response_error(-32005, RpcResponseErrorData::NodeUnhealthy{}), "RPC response error -32005: M; ",
         R"(Error { request: None, kind: RpcError(RpcResponseError { code: -32005, message: "M", )"
         R"(data: NodeUnhealthy { num_slots_behind: None } }) })"},
        {response_error(7, RpcResponseErrorData{}), "RPC response error 7: M; ",
         R"(Error { request: None, kind: RpcError(RpcResponseError { code: 7, message: "M", data: Empty }) })"},
        {response_error(-32002, preflight(std::vector<std::string>{"a", "b"})),
         "RPC response error -32002: M; 2 log messages:\n  a\n  b\n",
         std::string(
             R"(Error { request: None, kind: RpcError(RpcResponseError { code: -32002, message: "M", )"
             R"(data: SendTransactionPreflightFailure(RpcSimulateTransactionResult { err: None, )"
             R"(logs: Some(["a", "b"]), )") +
             kNoneAfterLogs + " }) }) }"},
        {response_error(-32002, preflight(std::vector<std::string>{"Program log: already in use"})),
         "RPC response error -32002: M; 1 log messages:\n  Program log: already in use\n",
         std::string(
             R"(Error { request: None, kind: RpcError(RpcResponseError { code: -32002, message: "M", )"
             R"(data: SendTransactionPreflightFailure(RpcSimulateTransactionResult { err: None, )"
             R"(logs: Some(["Program log: already in use"]), )") +
             kNoneAfterLogs + " }) }) }"},
        {response_error(-32002, preflight(std::nullopt)), "RPC response error -32002: M; ",
         std::string(
             R"(Error { request: None, kind: RpcError(RpcResponseError { code: -32002, message: "M", )"
             R"(data: SendTransactionPreflightFailure(RpcSimulateTransactionResult { err: None, )"
             R"(logs: None, )") +
             kNoneAfterLogs + " }) }) }"},
        {response_error(-32002, preflight(std::vector<std::string>{})), "RPC response error -32002: M; ",
         std::string(
             R"(Error { request: None, kind: RpcError(RpcResponseError { code: -32002, message: "M", )"
             R"(data: SendTransactionPreflightFailure(RpcSimulateTransactionResult { err: None, )"
             R"(logs: Some([]), )") +
             kNoneAfterLogs + " }) }) }"},
        {SignerError::Kind::NotEnoughSigners, "not enough signers",
         "Error { request: None, kind: SigningError(NotEnoughSigners) }"},
        {SignerError::transaction_error(TransactionError::Kind::InvalidAccountIndex), "transaction error",
         "Error { request: None, kind: SigningError(TransactionError(InvalidAccountIndex)) }"},
        {SignerError::with_text(SignerError::Kind::Custom, "x"), "custom error: x",
         R"(Error { request: None, kind: SigningError(Custom("x")) })"},
        {zelora_json::ReadError{"missing field `context`"}, "missing field `context`",
         R"(Error { request: None, kind: Json(ReadError { message: "missing field `context`" }) })"},
        {IoError{"connection reset", R"(Os { code: 104 })", {}}, "connection reset",
         R"(Error { request: None, kind: Io(Os { code: 104 }) })"},
        {HttpError{"error sending request", R"(Http { kind: Send })", {}}, "error sending request",
         R"(Error { request: None, kind: Http(Http { kind: Send }) })"},
        {MiddlewareError{"interceptor refused", R"(Refused("why"))"}, "Middleware: interceptor refused",
         R"(Error { request: None, kind: Middleware(Refused("why")) })"},
        {TransactionError::Kind::BlockhashNotFound, "Blockhash not found",
         "Error { request: None, kind: TransactionError(BlockhashNotFound) }"},
        {Error{TransactionError::instruction_error(
                   0, zelora_instruction::error::InstructionError::Kind::AccountAlreadyInitialized)}
             .with_request(RpcRequest::SendTransaction),
         "Error processing Instruction 0: instruction requires an uninitialized account",
         "Error { request: Some(SendTransaction), kind: TransactionError(InstructionError(0, "
         "AccountAlreadyInitialized)) }"},
        {Error{ErrorKind::Custom{"quote \" and\nline"}}.with_request(RpcRequest::custom("myMethod")),
         "Custom: quote \" and\nline",
         R"(Error { request: Some(Custom { method: "myMethod" }), kind: Custom("quote \" and\nline") })"},
    };
    // Display never mentions the request. That is why the bare `ForUser` case and the one with
    // `GetAccountInfo` both display "T" and differ only in debug.
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.display(), c.display);
        EXPECT_EQ(c.error.debug(), c.debug);
    }
}

TEST(ClientError, attaching_a_request_replaces_it_and_keeps_the_kind) {
    // No request is attached yet; `request_` starts empty.
    const Error bare = ErrorKind::Custom{"T"};
    EXPECT_FALSE(bare.request().has_value());
    // `bare` is const, so the `const&` overload runs. It sets the request on a copy and leaves
    // `bare` without one.
    const Error first = bare.with_request(RpcRequest::GetHealth);
    // `Error(first)` is a temporary, so the `&&` overload moves it. `GetBalance` takes the place
    // of `GetHealth` rather than being added beside it.
    const Error second = Error(first).with_request(RpcRequest::GetBalance);
    EXPECT_EQ(first.request(), RpcRequest(RpcRequest::GetHealth));
    EXPECT_EQ(second.request(), RpcRequest(RpcRequest::GetBalance));
    // The kind is compared through `kind().debug()`, because `Error::debug` would also differ by
    // the request.
    EXPECT_EQ(second.display(), bare.display());
    EXPECT_EQ(second.kind().debug(), bare.kind().debug());
}

TEST(ClientError, a_missing_account_is_a_user_text_marked_with_its_address) {
    // A 32-byte address with its first byte set. The expected text below is built from the
    // address's own display, not spelled out.
    std::array<uint8_t, 32> bytes{};
    bytes[0] = 7;
    const zelora_pubkey::Pubkey address(bytes);
    const std::string text = "AccountNotFound: pubkey=" + address.display();
    const Error missing = Error::account_not_found(address);
    EXPECT_EQ(missing.display(), text);
    // Debug shows an ordinary `ForUser` `RpcError`. Only `missing_account()` tells this error
    // apart.
    EXPECT_EQ(missing.debug(), "Error { request: None, kind: RpcError(ForUser(\"" + text + "\")) }");
    EXPECT_EQ(missing.missing_account(), address);
    // `missing` is const, so `with_request` copies it, and the copy keeps `missing_account_` along
    // with the new request.
    EXPECT_EQ(missing.with_request(RpcRequest::GetAccountInfo).missing_account(), address);
    // The same text made any other way carries no mark.
    const Error same_text = RpcError(RpcError::ForUser{text});
    EXPECT_EQ(same_text.display(), text);
    EXPECT_FALSE(same_text.missing_account().has_value());
}

TEST(ClientError, callers_match_on_the_kind) {
    const Error error = response_error(-32005, RpcResponseErrorData::NodeUnhealthy{3});
    // `get_if` yields nullptr when another alternative is held. Each ASSERT stops the test before
    // that pointer would be dereferenced.
    const auto* rpc = error.kind().get_if<RpcError>();
    ASSERT_NE(rpc, nullptr);
    const auto* response = rpc->get_if<RpcError::RpcResponseError>();
    ASSERT_NE(response, nullptr);
    EXPECT_EQ(response->code, -32005);
    const auto* unhealthy = response->data.get_if<RpcResponseErrorData::NodeUnhealthy>();
    ASSERT_NE(unhealthy, nullptr);
    EXPECT_EQ(unhealthy->num_slots_behind, 3u);
    // A non-matching type gives nullptr; it does not throw.
    EXPECT_EQ(error.kind().get_if<ErrorKind::Custom>(), nullptr);

    const Error refused = response_error(-32002, preflight(std::vector<std::string>{"log"}));
    // The chain dereferences without checks because `refused` was just built with exactly this
    // shape. Only the last step's result is asserted.
    const auto* failure = refused.kind()
                              .get_if<RpcError>()
                              ->get_if<RpcError::RpcResponseError>()
                              ->data.get_if<RpcResponseErrorData::SendTransactionPreflightFailure>();
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(failure->result.logs, std::vector<std::string>{"log"});
}

TEST(ClientError, cause_chain_runs_from_the_kind_through_lower_causes) {
    struct Case {
        Error error;
        std::vector<Cause> chain;
    };
    // Each `Cause` appears both inside an error's own chain and in the expected output, showing
    // that lower causes pass through unchanged after the kind's link.
    const Cause tls{"certificate verify failed", R"(Tls("certificate verify failed"))"};
    const Cause os{"connection refused", "Os { code: 111 }"};
    // In every case the first link holds the kind's display and debug texts, without the `Error`
    // wrapper. A signer error carrying a transaction or presigner error adds that inner error as a
    // second link, with its bare debug text. Other signer kinds, and `RpcError` (even with logs),
    // Json, Middleware, Custom and `TransactionError`, add no link.
    const Case cases[] = {
        {ErrorKind::Custom{"T"}, {{"Custom: T", R"(Custom("T"))"}}},
        {RpcError{RpcError::ForUser{"T"}}, {{"T", R"(RpcError(ForUser("T")))"}}},
        {zelora_json::ReadError{"x"}, {{"x", R"(Json(ReadError { message: "x" }))"}}},
        {MiddlewareError{"m", "M"}, {{"Middleware: m", "Middleware(M)"}}},
        {TransactionError::Kind::AccountInUse, {{"Account in use", "TransactionError(AccountInUse)"}}},
        {SignerError::transaction_error(TransactionError::Kind::BlockhashNotFound),
         {{"transaction error", "SigningError(TransactionError(BlockhashNotFound))"},
          {"Blockhash not found", "BlockhashNotFound"}}},
        {SignerError::presigner_error(zelora_sdk::signer::presigner::PresignerError::VerificationFailure),
         {{"presigner error", "SigningError(PresignerError(VerificationFailure))"},
          {"pre-generated signature cannot verify data", "VerificationFailure"}}},
        {SignerError::Kind::KeypairPubkeyMismatch,
         {{"keypair-pubkey mismatch", "SigningError(KeypairPubkeyMismatch)"}}},
        {response_error(-32002, preflight(std::vector<std::string>{"a"})),
         {{"RPC response error -32002: M; 1 log messages:\n  a\n",
           R"(RpcError(RpcResponseError { code: -32002, message: "M", data: SendTransactionPreflightFailure()"
           R"(RpcSimulateTransactionResult { err: None, logs: Some(["a"]), accounts: None, units_consumed: None, )"
           R"(return_data: None, inner_instructions: None, replacement_blockhash: None }) }))"}}},
        {HttpError{"error sending request", "Send", {tls, os}},
         {{"error sending request", "Http(Send)"}, tls, os}},
        {IoError{"io", "Io", {os}}, {{"io", "Io(Io)"}, os}},
    };
    // On failure, the error's debug text is streamed so the failing case can be identified.
    for (const auto& c : cases) EXPECT_EQ(c.error.causes(), c.chain) << c.error.debug();
}

}  // namespace
}  // namespace zelora_rpc_client_api::client_error
