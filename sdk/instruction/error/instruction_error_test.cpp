/*
 * Tests InstructionError's JSON reading, its display text and the numeric tags of its kinds. The
 * reading test pairs each JSON text with either the expected debug text or the expected read
 * error. The display test builds values through both the implicit Kind constructor and the two
 * factories. The tag test pins the enum positions on which the implementation's table lookup
 * relies.
 */
#include "sdk/instruction/error/instruction_error.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "tests/support/read_cases.hpp"

namespace zelora_instruction::error {
namespace {

// The names in tag order, as the reader lists them for a name it does not know.
constexpr std::string_view kAllNames =
    "one of `GenericError`, `InvalidArgument`, `InvalidInstructionData`, `InvalidAccountData`, "
    "`AccountDataTooSmall`, `InsufficientFunds`, `IncorrectProgramId`, `MissingRequiredSignature`, "
    "`AccountAlreadyInitialized`, `UninitializedAccount`, `UnbalancedInstruction`, "
    "`ModifiedProgramId`, `ExternalAccountLamportSpend`, `ExternalAccountDataModified`, "
    "`ReadonlyLamportChange`, `ReadonlyDataModified`, `DuplicateAccountIndex`, `ExecutableModified`, "
    "`RentEpochModified`, `NotEnoughAccountKeys`, `AccountDataSizeChanged`, `AccountNotExecutable`, "
    "`AccountBorrowFailed`, `AccountBorrowOutstanding`, `DuplicateAccountOutOfSync`, `Custom`, "
    "`InvalidError`, `ExecutableDataModified`, `ExecutableLamportChange`, "
    "`ExecutableAccountNotRentExempt`, `UnsupportedProgramId`, `CallDepth`, `MissingAccount`, "
    "`ReentrancyNotAllowed`, `MaxSeedLengthExceeded`, `InvalidSeeds`, `InvalidRealloc`, "
    "`ComputationalBudgetExceeded`, `PrivilegeEscalation`, `ProgramEnvironmentSetupFailure`, "
    "`ProgramFailedToComplete`, `ProgramFailedToCompile`, `Immutable`, `IncorrectAuthority`, "
    "`BorshIoError`, `AccountNotRentExempt`, `InvalidAccountOwner`, `ArithmeticOverflow`, "
    "`UnsupportedSysvar`, `IllegalOwner`, `MaxAccountsDataAllocationsExceeded`, "
    "`MaxAccountsExceeded`, `MaxInstructionTraceLengthExceeded`, "
    "`BuiltinProgramsMustConsumeComputeUnits`";

// Covers both forms for payload-less variants and the edges of the u32 code: 0, 6001 and
// 4294967295 are read, while 4294967296 and -1 are refused. Also covers escapes in BorshIoError
// text and every error path, from a missing or mistyped payload to a wrongly cased name, a two-key
// map and a value that is neither string nor map.
TEST(InstructionError, reads_json_forms) {
    struct Case {
        std::string_view json;
        std::string debug;  // empty when the read fails
        std::string error;
    };
    // `1e3` is held as a float, so it is reported as floating point `1000.0` even though 1000 fits
    // in a u32. `genericError` fails because names are compared exactly, case included.
    const Case cases[] = {
        {R"("AccountAlreadyInitialized")", "AccountAlreadyInitialized", ""},
        {R"({"InvalidInstructionData":null})", "InvalidInstructionData", ""},
        {R"("BuiltinProgramsMustConsumeComputeUnits")", "BuiltinProgramsMustConsumeComputeUnits", ""},
        {R"({"Custom":0})", "Custom(0)", ""},
        {R"({"Custom":6001})", "Custom(6001)", ""},
        {R"({"Custom":4294967295})", "Custom(4294967295)", ""},
        {R"({"BorshIoError":""})", R"(BorshIoError(""))", ""},
        {R"({"BorshIoError":"a\\b\t"})", R"(BorshIoError("a\\b\t"))", ""},
        {R"("Custom")", "", "invalid type: unit variant, expected newtype variant"},
        {R"("BorshIoError")", "", "invalid type: unit variant, expected newtype variant"},
        {R"({"Custom":4294967296})", "", "invalid value: integer `4294967296`, expected u32"},
        {R"({"Custom":-1})", "", "invalid value: integer `-1`, expected u32"},
        {R"({"Custom":1e3})", "", "invalid type: floating point `1000.0`, expected u32"},
        {R"({"Custom":"1"})", "", "invalid type: string \"1\", expected u32"},
        {R"({"Custom":null})", "", "invalid type: null, expected u32"},
        {R"({"BorshIoError":null})", "", "invalid type: null, expected a string"},
        {R"({"GenericError":false})", "", "invalid type: boolean `false`, expected unit"},
        {R"("genericError")", "", "unknown variant `genericError`, expected " + std::string(kAllNames)},
        {R"({"Custom":1,"GenericError":null})", "", "invalid value: map, expected map with a single key"},
        {R"(true)", "", "invalid type: boolean `true`, expected string or map"},
    };
    // Each case goes through the shared read-case helper with InstructionError as the target type.
    velkor_test::expect_debug_or_error<InstructionError>(cases);
}

// Payload-less kinds convert implicitly from Kind. Custom codes are shown in hex, so 6001 gives
// 0x1771 and 4294967295 gives 0xffffffff. BorshIoError text follows the fixed prefix unchanged.
TEST(InstructionError, display_texts) {
    struct Case {
        InstructionError error;
        std::string_view display;
    };
    using K = InstructionError::Kind;
    const Case cases[] = {
        {K::GenericError, "generic instruction error"},
        {K::InvalidInstructionData, "invalid instruction data"},
        {K::AccountAlreadyInitialized, "instruction requires an uninitialized account"},
        {K::AccountDataSizeChanged,
         "program other than the account's owner changed the size of the account data"},
        {K::UnsupportedProgramId, "Unsupported program id"},
        {K::BuiltinProgramsMustConsumeComputeUnits, "Builtin programs must consume compute units"},
        {InstructionError::custom(0), "custom program error: 0x0"},
        {InstructionError::custom(6001), "custom program error: 0x1771"},
        {InstructionError::custom(4294967295), "custom program error: 0xffffffff"},
        {InstructionError::borsh_io_error("Unexpected length of input"),
         "Failed to serialize or deserialize account data: Unexpected length of input"},
    };
    // Each case compares the whole display string.
    for (const auto& c : cases) EXPECT_EQ(c.error.display(), c.display);
}

// Reordering or inserting enumerators changes these values and fails the test. That order is also
// the order of the table rows and of the names listed for an unknown variant.
TEST(InstructionError, tags_follow_the_table) {
    // The first sample is a plain payload-less variant in the middle of the list.
    EXPECT_EQ(static_cast<int>(InstructionError::Kind::AccountAlreadyInitialized), 8);
    EXPECT_EQ(static_cast<int>(InstructionError::Kind::Custom), 25);
    // Checks both payload variants and the last variant, whose tag is kVariantCount - 1.
    EXPECT_EQ(static_cast<int>(InstructionError::Kind::BorshIoError), 44);
    EXPECT_EQ(static_cast<int>(InstructionError::Kind::BuiltinProgramsMustConsumeComputeUnits), 53);
}

}  // namespace
}  // namespace zelora_instruction::error
