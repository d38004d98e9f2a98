/*
 * Table test of sort_send_failure over realistic debug texts, under both rules, with and without
 * an attempt left. The constants abbreviate the rules and verdicts. The texts reproduce each mark
 * alone, two marks together, and near-miss prose or casing that must sort as Other, so any change
 * to the order of tests in either rule shows up as a failing case.
 */
#include "tools/velkor/rules/send_failure.hpp"

#include <gtest/gtest.h>

namespace velkor {
namespace {

constexpr auto kTx = SendRule::Transaction;
constexpr auto kInit = SendRule::DepositAddress;
constexpr auto kExists = SendFailure::AccountExists;
constexpr auto kExpired = SendFailure::BlockhashExpired;
constexpr auto kProcessed = SendFailure::AlreadyProcessed;
constexpr auto kOther = SendFailure::Other;

// An allocation log naming an account already in use; it carries only the "already in use" mark.
const char* const kInUseLog =
    R"(logs: ["Allocate: account Address { address: X, base: None } already in use"])";
const char* const kExpiredErr = "err: Some(BlockhashNotFound)";
// Carries both the blockhash mark and the in-use mark, to expose which one each rule tests first.
const char* const kInUseAndExpired =
    R"(err: Some(BlockhashNotFound), logs: ["Allocate: account Address { address: X, base: None } already in use"])";
// Carries "AccountAlreadyInitialized" but not "already in use", and only the Transaction rule
// takes that as an existing account.
const char* const kInitializedStatus = "TransactionError(InstructionError(0, AccountAlreadyInitialized))";
// The prose "already been processed" is no mark; only "AlreadyProcessed" in the simulation result
// makes this text sort as AlreadyProcessed.
const char* const kProcessedErr =
    R"(message: "Transaction simulation failed: This transaction has already been processed", data: )"
    "SendTransactionPreflightFailure(RpcSimulateTransactionResult { err: Some(AlreadyProcessed)";

TEST(SendFailure, sorts_the_debug_text_by_rule_and_attempt) {
    struct Case {
        const char* debug;
        SendRule rule;
        bool retry_left;
        SendFailure expected;
    };
    // Pairs with retry_left true and false show that the blockhash mark counts only while an
    // attempt is left; for example, kExpiredErr gives kExpired with true and kOther with false
    // under both rules.
    const Case cases[] = {
        {kInUseLog, kTx, true, kExists},
        {kInUseLog, kTx, false, kExists},
        {kInUseLog, kInit, true, kExists},
        {kInUseLog, kInit, false, kExists},
        {kInitializedStatus, kTx, true, kExists},
        {kInitializedStatus, kTx, false, kExists},
        // The deposit-address initialisation knows only "already in use".
        {kInitializedStatus, kInit, true, kOther},
        {kExpiredErr, kTx, true, kExpired},
        {kExpiredErr, kTx, false, kOther},
        {kExpiredErr, kInit, true, kExpired},
        {kExpiredErr, kInit, false, kOther},
        // Both marks: the helpers test the account first, the initialisation the blockhash first.
        {kInUseAndExpired, kTx, true, kExists},
        {kInUseAndExpired, kTx, false, kExists},
        {kInUseAndExpired, kInit, true, kExpired},
        {kInUseAndExpired, kInit, false, kExists},
        // An identical transaction that landed before: after an existing account, before the
        // blockhash for the helpers, after both for the initialisation.
        {kProcessedErr, kTx, true, kProcessed},
        {kProcessedErr, kTx, false, kProcessed},
        {kProcessedErr, kInit, true, kProcessed},
        {kProcessedErr, kInit, false, kProcessed},
        {"AlreadyProcessed; already in use", kTx, true, kExists},
        {"AlreadyProcessed; AccountAlreadyInitialized", kTx, true, kExists},
        {"AlreadyProcessed; BlockhashNotFound", kTx, true, kProcessed},
        {"AlreadyProcessed; already in use", kInit, true, kExists},
        {"AlreadyProcessed; BlockhashNotFound", kInit, true, kExpired},
        {"AlreadyProcessed; BlockhashNotFound", kInit, false, kProcessed},
        // Prose and other cases of the words are no marks.
        {"This transaction has already been processed", kTx, true, kOther},
        {"alreadyprocessed", kTx, true, kOther},
        {R"(message: "Blockhash not found")", kTx, true, kOther},
        {R"(message: "Blockhash not found")", kInit, true, kOther},
        {"Already In Use", kTx, true, kOther},
        {"accountalreadyinitialized", kTx, true, kOther},
        {"err: Some(AccountNotFound)", kTx, true, kOther},
        {"err: Some(AccountNotFound)", kInit, true, kOther},
        {"", kTx, true, kOther},
    };
    // The rule prints as its integer, 0 for Transaction and 1 for DepositAddress, beside the text
    // and the retry flag.
    for (const Case& c : cases)
        EXPECT_EQ(sort_send_failure(c.debug, c.rule, c.retry_left), c.expected)
            << c.debug << " rule " << static_cast<int>(c.rule) << " retry " << c.retry_left;
}

}  // namespace
}  // namespace velkor
