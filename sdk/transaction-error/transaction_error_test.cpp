/*
 * Pins TransactionError to exact texts: JSON inputs map to a debug text or to the reader's whole
 * error message, built values map to display texts, and enum positions are fixed. Because errors
 * are compared whole, the order of the reader's checks and the wording of each expected type are
 * part of what these cases fix. kAllNames and the tag test both depend on the single variant order
 * shared by the enum and the table.
 */
#include "sdk/transaction-error/transaction_error.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "tests/support/read_cases.hpp"

namespace zelora_transaction_error {
namespace {

// The names in tag order, as the reader lists them for a name it does not know.
constexpr std::string_view kAllNames =
    "one of `AccountInUse`, `AccountLoadedTwice`, `AccountNotFound`, `ProgramAccountNotFound`, "
    "`InsufficientFundsForFee`, `InvalidAccountForFee`, `AlreadyProcessed`, `BlockhashNotFound`, "
    "`InstructionError`, `CallChainTooDeep`, `MissingSignatureForFee`, `InvalidAccountIndex`, "
    "`SignatureFailure`, `InvalidProgramForExecution`, `SanitizeFailure`, `ClusterMaintenance`, "
    "`AccountBorrowOutstanding`, `WouldExceedMaxBlockCostLimit`, `UnsupportedVersion`, "
    "`InvalidWritableAccount`, `WouldExceedMaxAccountCostLimit`, `WouldExceedAccountDataBlockLimit`, "
    "`TooManyAccountLocks`, `InvalidRentPayingAccount`, `WouldExceedMaxVoteCostLimit`, "
    "`WouldExceedAccountDataTotalLimit`, `DuplicateInstruction`, `InsufficientFundsForRent`, "
    "`MaxLoadedAccountsDataSizeExceeded`, `InvalidLoadedAccountsDataSizeLimit`, "
    "`ResanitizationNeeded`, `ProgramExecutionTemporarilyRestricted`, `UnbalancedTransaction`, "
    "`ProgramCacheHitMaxLimit`, `InvalidOpenIdSignature`, `InvalidOpenIdZKSignature`, "
    "`SessionKeyExpired`, `UnsupportedProgramUpdateInBatchedTransaction`";

// The reader's message for an unknown name: the name in backticks, then every name in tag order,
// so a variant added to the table must be added to kAllNames at the same position or every
// unknown-name case fails.
std::string unknown(std::string_view name) {
    return "unknown variant `" + std::string(name) + "`, expected " + std::string(kAllNames);
}

// JSON text -> the debug text of what it reads as, or the reader's error.
TEST(TransactionError, reads_json_forms) {
    struct Case {
        std::string_view json;
        std::string debug;  // empty when the read fails
        // Empty when the read succeeds.
        std::string error;
    };
    // Must equal the expected text the source uses for the empty and one-element InstructionError
    // arrays.
    const std::string tuple = "tuple variant TransactionError::InstructionError";
    // The error cases show which check fires first: [0] reports length 1 only after index 0 is
    // read, and [0,"Custom"] fails inside the instruction error reader because a newtype variant
    // needs its payload.
    const Case cases[] = {
        {R"({"InstructionError":[0,{"Custom":1}]})", "InstructionError(0, Custom(1))", ""},
        {R"({"InstructionError":[2,"AccountAlreadyInitialized"]})",
         "InstructionError(2, AccountAlreadyInitialized)", ""},
        {R"({"InstructionError":[255,{"GenericError":null}]})", "InstructionError(255, GenericError)", ""},
        {R"({"InstructionError":[1,{"BorshIoError":"bad \"len\"\n"}]})",
         R"(InstructionError(1, BorshIoError("bad \"len\"\n")))", ""},
        {R"("BlockhashNotFound")", "BlockhashNotFound", ""},
        {R"({"AccountInUse":null})", "AccountInUse", ""},
        {R"({"DuplicateInstruction":3})", "DuplicateInstruction(3)", ""},
        {R"({"InsufficientFundsForRent":{"account_index":3,"note":1}})",
         "InsufficientFundsForRent { account_index: 3 }", ""},
        {R"({"ProgramExecutionTemporarilyRestricted":{"account_index":255}})",
         "ProgramExecutionTemporarilyRestricted { account_index: 255 }", ""},
        {R"("InvalidRentPayingAccount")", "InvalidRentPayingAccount", ""},
        {R"("UnsupportedProgramUpdateInBatchedTransaction")", "UnsupportedProgramUpdateInBatchedTransaction",
         ""},

        // names outside the table, case-sensitive
        {R"("AddressLookupTableNotFound")", "", unknown("AddressLookupTableNotFound")},
        {R"("InvalidAddressLookupTableOwner")", "", unknown("InvalidAddressLookupTableOwner")},
        {R"("accountInUse")", "", unknown("accountInUse")},
        {R"({"accountInUse":null})", "", unknown("accountInUse")},
        // variants without payload take only null
        {R"({"AccountInUse":0})", "", "invalid type: integer `0`, expected unit"},
        {R"({"AccountInUse":{}})", "", "invalid type: map, expected unit"},
        // variants with payload need the object form
        {R"("InstructionError")", "", "invalid type: unit variant, expected tuple variant"},
        {R"("DuplicateInstruction")", "", "invalid type: unit variant, expected newtype variant"},
        {R"("InsufficientFundsForRent")", "", "invalid type: unit variant, expected struct variant"},
        {R"({"InstructionError":[0,"Custom"]})", "", "invalid type: unit variant, expected newtype variant"},
        // the { account_index } payload: an object, nothing else
        {R"({"InsufficientFundsForRent":[3]})", "", "invalid type: sequence, expected struct variant"},
        {R"({"InsufficientFundsForRent":null})", "", "invalid type: null, expected struct variant"},
        {R"({"InsufficientFundsForRent":{}})", "", "missing field `account_index`"},
        {R"({"InsufficientFundsForRent":{"account_index":256}})", "",
         "invalid value: integer `256`, expected u8"},
        // instruction indices are u8
        {R"({"DuplicateInstruction":256})", "", "invalid value: integer `256`, expected u8"},
        {R"({"DuplicateInstruction":1.0})", "", "invalid type: floating point `1.0`, expected u8"},
        {R"({"InstructionError":[-1,"GenericError"]})", "", "invalid value: integer `-1`, expected u8"},
        {R"({"InstructionError":["0","GenericError"]})", "", "invalid type: string \"0\", expected u8"},
        // the tuple payload: exactly two elements
        {R"({"InstructionError":[0,"GenericError",1]})", "",
         "invalid length 3, expected fewer elements in array"},
        {R"({"InstructionError":[0]})", "", "invalid length 1, expected " + tuple},
        {R"({"InstructionError":[]})", "", "invalid type: unit value, expected " + tuple},
        {R"({"InstructionError":{"0":0}})", "", "invalid type: map, expected tuple variant"},
        {R"({"InstructionError":[0,{"Custom":4294967296}]})", "",
         "invalid value: integer `4294967296`, expected u32"},
        {R"({"InstructionError":[0,{"BorshIoError":7}]})", "",
         "invalid type: integer `7`, expected a string"},
        // the enumeration itself: a string or a one-member object
        {R"({})", "", "invalid value: map, expected map with a single key"},
        {R"({"AccountInUse":null,"AccountLoadedTwice":null})", "",
         "invalid value: map, expected map with a single key"},
        {R"(null)", "", "invalid type: null, expected string or map"},
        {R"(5)", "", "invalid type: integer `5`, expected string or map"},
        {R"(["AccountInUse"])", "", "invalid type: sequence, expected string or map"},
    };
    // Hands the whole table to the shared helper, with TransactionError as the type it reads.
    velkor_test::expect_debug_or_error<TransactionError>(cases);
}

TEST(TransactionError, display_texts) {
    struct Case {
        // Kind entries below go through the implicit Kind constructor, the rest through the
        // factories.
        TransactionError error;
        std::string_view display;
    };
    using K = TransactionError::Kind;
    using IK = InstructionError::Kind;
    // Payload-free rows print verbatim, including ResanitizationNeeded whose text equals its name;
    // each of the four format rows is checked, with 255 at the top of the u8 range.
    const Case cases[] = {
        {K::AccountInUse, "Account in use"},
        {K::AccountNotFound, "Attempt to debit an account but found no record of a prior credit."},
        {K::BlockhashNotFound, "Blockhash not found"},
        {K::InvalidAccountIndex, "Transaction contains an invalid account reference"},
        {K::ResanitizationNeeded, "ResanitizationNeeded"},
        {K::InvalidLoadedAccountsDataSizeLimit,
         "LoadedAccountsDataSizeLimit set for transaction must be greater than 0."},
        {K::UnsupportedProgramUpdateInBatchedTransaction,
         "Transaction either changed program or allocated more data which is not allowed in batched "
         "transaction"},
        {TransactionError::instruction_error(0, InstructionError::custom(1)),
         "Error processing Instruction 0: custom program error: 0x1"},
        {TransactionError::instruction_error(2, IK::AccountAlreadyInitialized),
         "Error processing Instruction 2: instruction requires an uninitialized account"},
        {TransactionError::duplicate_instruction(3),
         "Transaction contains a duplicate instruction (3) that is not allowed"},
        {TransactionError::insufficient_funds_for_rent(2),
         "Transaction results in an account (2) with insufficient funds for rent"},
        {TransactionError::program_execution_temporarily_restricted(255),
         "Execution of the program referenced by account at index 255 is temporarily restricted."},
    };
    for (const auto& c : cases) EXPECT_EQ(c.error.display(), c.display);
}

TEST(TransactionError, display_never_names_the_variant) {
    const TransactionError error =
        TransactionError::instruction_error(2, InstructionError::Kind::AccountAlreadyInitialized);
    // display uses the instruction error's human text, so the inner variant name appears only in
    // the debug output.
    EXPECT_EQ(error.display().find("AccountAlreadyInitialized"), std::string::npos);
    EXPECT_NE(error.debug().find("InstructionError(2, AccountAlreadyInitialized)"), std::string::npos);
}

TEST(TransactionError, tags_follow_the_table) {
    using K = TransactionError::Kind;
    // Positions pinned at the start, around InstructionError, at 22 and 23, and at 37 for the last
    // one, which means 38 variants, matching kVariantCount.
    EXPECT_EQ(static_cast<int>(K::BlockhashNotFound), 7);
    EXPECT_EQ(static_cast<int>(K::InstructionError), 8);
    EXPECT_EQ(static_cast<int>(K::TooManyAccountLocks), 22);
    EXPECT_EQ(static_cast<int>(K::InvalidRentPayingAccount), 23);
    EXPECT_EQ(static_cast<int>(K::UnsupportedProgramUpdateInBatchedTransaction), 37);
}

TEST(TransactionError, copy_is_independent_and_equal) {
    auto original = TransactionError::instruction_error(4, InstructionError::borsh_io_error("short read"));
    // The copy must keep its own BorshIoError text after original is reassigned.
    const TransactionError copy = original;
    EXPECT_EQ(copy, original);
    // AccountInUse carries no payload, so this assignment passes the Kind constructor's assertion.
    original = TransactionError::Kind::AccountInUse;
    EXPECT_EQ(copy.debug(), "InstructionError(4, BorshIoError(\"short read\"))");
    EXPECT_NE(copy, original);
    // Equality includes the index, so same-kind values with different indices differ.
    EXPECT_NE(TransactionError::duplicate_instruction(1), TransactionError::duplicate_instruction(2));
}

}  // namespace
}  // namespace zelora_transaction_error
