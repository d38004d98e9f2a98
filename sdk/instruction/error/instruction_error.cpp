/*
 * Maps each InstructionError kind to its chain name and its human text through one table indexed
 * by the kind's numeric tag, and builds the JSON reader and the display and debug texts from that
 * table. kRows holds one row per variant in tag order, and kNames copies out the names so
 * read_variant can search them and return a position that is cast straight back to Kind. Static
 * asserts tie the table's last row and its two payload rows to the enum. `Custom` and
 * `BorshIoError` carry a payload in code_ or text_ and are built only through their factories,
 * because the public constructor stops on them.
 */
#include "sdk/instruction/error/instruction_error.hpp"

#include <fmt/format.h>

#include <array>

#include "sdk/base/stop.hpp"
#include "sdk/debug-text/debug_text.hpp"

namespace zelora_instruction::error {
namespace {

// One variant's spelling as JSON and debug() use it, paired with the human-readable text that
// display() starts from.
struct Row {
    std::string_view name;
    std::string_view display;  // `Custom` and `BorshIoError` append their payload
};

// Row i must describe the Kind whose value is i, because row() and deserialize() both convert
// between position and Kind. A new variant needs a row at the same position as its enumerator.
constexpr std::array<Row, InstructionError::kVariantCount> kRows{{
    {"GenericError", "generic instruction error"},
    {"InvalidArgument", "invalid program argument"},
    {"InvalidInstructionData", "invalid instruction data"},
    {"InvalidAccountData", "invalid account data for instruction"},
    {"AccountDataTooSmall", "account data too small for instruction"},
    {"InsufficientFunds", "insufficient funds for instruction"},
    {"IncorrectProgramId", "incorrect program id for instruction"},
    {"MissingRequiredSignature", "missing required signature for instruction"},
    {"AccountAlreadyInitialized", "instruction requires an uninitialized account"},
    {"UninitializedAccount", "instruction requires an initialized account"},
    {"UnbalancedInstruction", "sum of account balances before and after instruction do not match"},
    {"ModifiedProgramId", "instruction illegally modified the program id of an account"},
    {"ExternalAccountLamportSpend", "instruction spent from the balance of an account it does not own"},
    {"ExternalAccountDataModified", "instruction modified data of an account it does not own"},
    {"ReadonlyLamportChange", "instruction changed the balance of a read-only account"},
    {"ReadonlyDataModified", "instruction modified data of a read-only account"},
    {"DuplicateAccountIndex", "instruction contains duplicate accounts"},
    {"ExecutableModified", "instruction changed executable bit of an account"},
    {"RentEpochModified", "instruction modified rent epoch of an account"},
    {"NotEnoughAccountKeys", "insufficient account keys for instruction"},
    {"AccountDataSizeChanged", "program other than the account's owner changed the size of the account data"},
    {"AccountNotExecutable", "instruction expected an executable account"},
    {"AccountBorrowFailed", "instruction tries to borrow reference for an account which is already borrowed"},
    {"AccountBorrowOutstanding", "instruction left account with an outstanding borrowed reference"},
    {"DuplicateAccountOutOfSync", "instruction modifications of multiply-passed account differ"},
    {"Custom", "custom program error: "},
    {"InvalidError", "program returned invalid error code"},
    {"ExecutableDataModified", "instruction changed executable accounts data"},
    {"ExecutableLamportChange", "instruction changed the balance of an executable account"},
    {"ExecutableAccountNotRentExempt", "executable accounts must be rent exempt"},
    {"UnsupportedProgramId", "Unsupported program id"},
    {"CallDepth", "Cross-program invocation call depth too deep"},
    {"MissingAccount", "An account required by the instruction is missing"},
    {"ReentrancyNotAllowed", "Cross-program invocation reentrancy not allowed for this instruction"},
    {"MaxSeedLengthExceeded", "Length of the seed is too long for address generation"},
    {"InvalidSeeds", "Provided seeds do not result in a valid address"},
    {"InvalidRealloc", "Failed to reallocate account data"},
    {"ComputationalBudgetExceeded", "Computational budget exceeded"},
    {"PrivilegeEscalation", "Cross-program invocation with unauthorized signer or writable account"},
    {"ProgramEnvironmentSetupFailure", "Failed to create program execution environment"},
    {"ProgramFailedToComplete", "Program failed to complete"},
    {"ProgramFailedToCompile", "Program failed to compile"},
    {"Immutable", "Account is immutable"},
    {"IncorrectAuthority", "Incorrect authority provided"},
    {"BorshIoError", "Failed to serialize or deserialize account data: "},
    {"AccountNotRentExempt", "An account does not have enough lamports to be rent-exempt"},
    {"InvalidAccountOwner", "Invalid account owner"},
    {"ArithmeticOverflow", "Program arithmetic overflowed"},
    {"UnsupportedSysvar", "Unsupported sysvar"},
    {"IllegalOwner", "Provided owner is not allowed"},
    {"MaxAccountsDataAllocationsExceeded",
     "Accounts data allocations exceeded the maximum allowed per transaction"},
    {"MaxAccountsExceeded", "Max accounts exceeded"},
    {"MaxInstructionTraceLengthExceeded", "Max instruction trace length exceeded"},
    {"BuiltinProgramsMustConsumeComputeUnits", "Builtin programs must consume compute units"},
}};

// Only the names, in a contiguous array of the kind read_variant and unknown_variant take as a
// span. It is built from kRows at compile time, so the two lists cannot drift apart.
constexpr auto kNames = [] {
    std::array<std::string_view, InstructionError::kVariantCount> names{};
    for (size_t i = 0; i < names.size(); ++i) names[i] = kRows[i].name;
    return names;
}();

// A table with fewer initialisers than kVariantCount leaves empty trailing rows and fails here.
// Together with the next assert, this pins the last row to the last enumerator.
static_assert(kRows.back().name == "BuiltinProgramsMustConsumeComputeUnits");
static_assert(static_cast<size_t>(InstructionError::Kind::BuiltinProgramsMustConsumeComputeUnits) + 1 ==
              InstructionError::kVariantCount);
// display() and debug() special-case these two tags. For example, Custom is tag 25, so kRows[25]
// must be the Custom row.
static_assert(kRows[static_cast<size_t>(InstructionError::Kind::Custom)].name == "Custom");
static_assert(kRows[static_cast<size_t>(InstructionError::Kind::BorshIoError)].name == "BorshIoError");

// There is no bounds check, so kind must be one of the declared enumerators.
const Row& row(InstructionError::Kind kind) { return kRows[static_cast<size_t>(kind)]; }

}  // namespace

// Refuses the two payload variants so that every Custom and BorshIoError value comes from a
// factory together with its payload.
InstructionError::InstructionError(Kind kind) : kind_(kind) {
    VELKOR_ASSERT(kind != Kind::Custom && kind != Kind::BorshIoError,
                  "InstructionError variant with payload built without its payload");
}

// code_ is used only by Custom and text_ only by BorshIoError. Other kinds keep 0 and an empty
// string, so the defaulted == treats two errors of the same payload-less kind as equal.
InstructionError::InstructionError(Kind kind, uint32_t code, std::string text)
    : kind_(kind), code_(code), text_(std::move(text)) {}

InstructionError InstructionError::custom(uint32_t code) { return {Kind::Custom, code, {}}; }

// The code stays 0 so that equality of two BorshIoError values depends only on their text.
InstructionError InstructionError::borsh_io_error(std::string text) {
    return {Kind::BorshIoError, 0, std::move(text)};
}

std::string_view variant_name(InstructionError::Kind kind) { return row(kind).name; }

// Custom appends the code in lowercase hex with a 0x prefix, so 6001 gives "custom program error:
// 0x1771" and 0 gives "0x0". BorshIoError appends its text after the row's trailing ": ".
std::string InstructionError::display() const {
    const std::string_view text = row(kind_).display;
    switch (kind_) {
        case Kind::Custom:
            return fmt::format("{}{:#x}", text, code_);
        case Kind::BorshIoError:
            return fmt::format("{}{}", text, text_);
        default:
            return std::string(text);
    }
}

// Custom shows its code in decimal, as in Custom(6001), and BorshIoError shows its text quoted and
// escaped. Every other kind prints its bare name.
std::string InstructionError::debug() const {
    const std::string_view name = row(kind_).name;
    switch (kind_) {
        case Kind::Custom:
            return zelora_debug::tuple(name, {std::to_string(code_)});
        case Kind::BorshIoError:
            return zelora_debug::tuple(name, {zelora_debug::quoted(text_)});
        default:
            return std::string(name);
    }
}

// Externally tagged: a bare string names a variant without payload; a one-member object names the
// variant and holds its payload (null for a variant without payload).
zelora_json::ReadResult<InstructionError> InstructionError::deserialize(const zelora_json::Value& value) {
    // The returned index is a position in kNames, below kVariantCount, so casting it yields a
    // declared Kind.
    auto variant = zelora_json::read_variant(value, kNames);
    if (!variant) return std::unexpected(std::move(variant.error()));
    const auto kind = static_cast<Kind>(variant->index);
    const zelora_json::Value* payload = variant->payload;

    switch (kind) {
        case Kind::Custom: {
            // A bare string "Custom" has no payload to read, so it is rejected as a unit variant
            // where a newtype variant was expected.
            if (!payload)
                return std::unexpected(zelora_json::invalid_type_text("unit variant", "newtype variant"));
            // read_u32 rejects negatives, floats, strings, null and any integer above 4294967295.
            auto code = zelora_json::read_u32(*payload);
            if (!code) return std::unexpected(std::move(code.error()));
            return custom(*code);
        }
        case Kind::BorshIoError: {
            if (!payload)
                return std::unexpected(zelora_json::invalid_type_text("unit variant", "newtype variant"));
            // A null payload fails here with "expected a string"; only an absent payload reaches
            // the unit-variant error above.
            auto text = zelora_json::read_string(*payload);
            if (!text) return std::unexpected(std::move(text.error()));
            return borsh_io_error(std::move(*text));
        }
        default: {
            // A payload-less variant accepts either the bare name or a one-key object whose value
            // is null. Any other payload is reported as "expected unit".
            auto unit = zelora_json::read_unit_payload(payload);
            if (!unit) return std::unexpected(std::move(unit.error()));
            return InstructionError(kind);
        }
    }
}

}  // namespace zelora_instruction::error
