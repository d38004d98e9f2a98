/*
 * Models why a whole transaction failed, prints it two ways and reads it from externally tagged
 * JSON. kRows is indexed by the Kind tag and gives each variant its spelling and its human text,
 * so the enum order and the row order must match. display and debug pick their arguments by kind.
 * deserialize resolves a name through kNames to a tag, then checks the payload shape that tag
 * needs. Four variants carry a payload, and the public Kind constructor refuses them, so those
 * come only from the factories or from deserialize.
 */
#include "sdk/transaction-error/transaction_error.hpp"

#include <fmt/format.h>

#include <array>
#include <optional>

#include "sdk/base/stop.hpp"
#include "sdk/debug-text/debug_text.hpp"

namespace zelora_transaction_error {
namespace {

using Kind = TransactionError::Kind;

// name is the spelling used in JSON and debug output; for variants without payload, display is
// returned verbatim, so braces in those texts print literally.
struct Row {
    std::string_view name;
    std::string_view display;  // a format text for the four variants with payload
};

// Row i must describe Kind i, because row() indexes by the raw tag and deserialize casts a row
// position back to a Kind; a new variant needs its row at the same position as its enumerator.
constexpr std::array<Row, TransactionError::kVariantCount> kRows{{
    {"AccountInUse", "Account in use"},
    {"AccountLoadedTwice", "Account loaded twice"},
    {"AccountNotFound", "Attempt to debit an account but found no record of a prior credit."},
    {"ProgramAccountNotFound", "Attempt to load a program that does not exist"},
    {"InsufficientFundsForFee", "Insufficient funds for fee"},
    {"InvalidAccountForFee", "This account may not be used to pay transaction fees"},
    {"AlreadyProcessed", "This transaction has already been processed"},
    {"BlockhashNotFound", "Blockhash not found"},
    {"InstructionError", "Error processing Instruction {}: {}"},
    {"CallChainTooDeep", "Loader call chain is too deep"},
    {"MissingSignatureForFee", "Transaction requires a fee but has no signature present"},
    {"InvalidAccountIndex", "Transaction contains an invalid account reference"},
    {"SignatureFailure", "Transaction did not pass signature verification"},
    {"InvalidProgramForExecution", "This program may not be used for executing instructions"},
    {"SanitizeFailure", "Transaction failed to sanitize accounts offsets correctly"},
    {"ClusterMaintenance", "Transactions are currently disabled due to cluster maintenance"},
    {"AccountBorrowOutstanding",
     "Transaction processing left an account with an outstanding borrowed reference"},
    {"WouldExceedMaxBlockCostLimit", "Transaction would exceed max Block Cost Limit"},
    {"UnsupportedVersion", "Transaction version is unsupported"},
    {"InvalidWritableAccount", "Transaction loads a writable account that cannot be written"},
    {"WouldExceedMaxAccountCostLimit", "Transaction would exceed max account limit within the block"},
    {"WouldExceedAccountDataBlockLimit", "Transaction would exceed account data limit within the block"},
    {"TooManyAccountLocks", "Transaction locked too many accounts"},
    {"InvalidRentPayingAccount",
     "Transaction leaves an account with a lower balance than rent-exempt minimum"},
    {"WouldExceedMaxVoteCostLimit", "Transaction would exceed max Vote Cost Limit"},
    {"WouldExceedAccountDataTotalLimit", "Transaction would exceed total account data limit"},
    {"DuplicateInstruction", "Transaction contains a duplicate instruction ({}) that is not allowed"},
    {"InsufficientFundsForRent", "Transaction results in an account ({}) with insufficient funds for rent"},
    {"MaxLoadedAccountsDataSizeExceeded", "Transaction exceeded max loaded accounts data size cap"},
    {"InvalidLoadedAccountsDataSizeLimit",
     "LoadedAccountsDataSizeLimit set for transaction must be greater than 0."},
    {"ResanitizationNeeded", "ResanitizationNeeded"},
    {"ProgramExecutionTemporarilyRestricted",
     "Execution of the program referenced by account at index {} is temporarily restricted."},
    {"UnbalancedTransaction", "Sum of account balances before and after transaction do not match"},
    {"ProgramCacheHitMaxLimit", "Program cache hit max limit"},
    {"InvalidOpenIdSignature", "Invalid OpenID signature"},
    {"InvalidOpenIdZKSignature", "Invalid OpenID ZK signature"},
    {"SessionKeyExpired", "Signature session expired"},
    {"UnsupportedProgramUpdateInBatchedTransaction",
     "Transaction either changed program or allocated more data which is not allowed in batched transaction"},
}};

// Built at compile time for read_variant, which reports a match as a position in this array;
// deserialize casts that position straight to Kind.
constexpr auto kNames = [] {
    std::array<std::string_view, TransactionError::kVariantCount> names{};
    for (size_t i = 0; i < names.size(); ++i) names[i] = kRows[i].name;
    return names;
}();

// A Kind appended to the enum without raising kVariantCount fails to compile here.
static_assert(static_cast<size_t>(Kind::UnsupportedProgramUpdateInBatchedTransaction) + 1 ==
              TransactionError::kVariantCount);
// The switches in display, debug and deserialize key on these four kinds, so a row inserted before
// any of them shifts its name and trips one of these checks.
static_assert(kRows[static_cast<size_t>(Kind::InstructionError)].name == "InstructionError");
static_assert(kRows[static_cast<size_t>(Kind::DuplicateInstruction)].name == "DuplicateInstruction");
static_assert(kRows[static_cast<size_t>(Kind::InsufficientFundsForRent)].name == "InsufficientFundsForRent");
static_assert(kRows[static_cast<size_t>(Kind::ProgramExecutionTemporarilyRestricted)].name ==
              "ProgramExecutionTemporarilyRestricted");

// No bounds check; each enumerator is below kVariantCount by the assertion above.
const Row& row(Kind kind) { return kRows[static_cast<size_t>(kind)]; }

// Must list the same four kinds that the switches treat as carrying a payload.
bool has_payload(Kind kind) {
    return kind == Kind::InstructionError || kind == Kind::DuplicateInstruction ||
           kind == Kind::InsufficientFundsForRent || kind == Kind::ProgramExecutionTemporarilyRestricted;
}

// Moves the error of a failed read of any type into an unexpected, which converts to any
// ReadResult, so a nested error passes up unchanged; call only after r has been seen to fail.
template <class T>
std::unexpected<zelora_json::ReadError> failed(zelora_json::ReadResult<T>& r) {
    return std::unexpected(std::move(r.error()));
}

constexpr std::string_view kInstructionErrorTuple = "tuple variant TransactionError::InstructionError";

// The payload of `InstructionError`: a two-element array [index, instruction error].
zelora_json::ReadResult<TransactionError> read_instruction_error(const zelora_json::Value& payload) {
    if (!payload.is_array()) return std::unexpected(zelora_json::invalid_type(payload, "tuple variant"));
    if (payload.empty())
        return std::unexpected(zelora_json::invalid_type_text("unit value", kInstructionErrorTuple));
    // The index is read before the length check, so [0] reports invalid length 1, while ["0",
    // "GenericError"] fails on the index whatever the length.
    auto index = zelora_json::read_u8(payload[0]);
    if (!index) return failed(index);
    if (payload.size() < 2)
        return std::unexpected(zelora_json::invalid_length(payload.size(), kInstructionErrorTuple));
    auto error = InstructionError::deserialize(payload[1]);
    if (!error) return failed(error);
    // Checked only after both elements are read, so a bad second element wins over an extra third;
    // [0, "GenericError", 1] gives invalid length 3.
    if (payload.size() > 2) {
        return std::unexpected(zelora_json::invalid_length(payload.size(), "fewer elements in array"));
    }
    return TransactionError::instruction_error(*index, std::move(*error));
}

// The payload of the `{ account_index }` variants: an object only (no array form); other members
// are skipped.
zelora_json::ReadResult<uint8_t> read_account_index(const zelora_json::Value& payload) {
    if (!payload.is_object()) return std::unexpected(zelora_json::invalid_type(payload, "struct variant"));
    std::optional<uint8_t> account_index;
    // Keys other than account_index are skipped unchecked; a repeated account_index must be a u8
    // each time, and the last one is kept.
    for (const auto& [key, value] : payload.items()) {
        if (key != "account_index") continue;
        auto r = zelora_json::read_u8(value);
        if (!r) return failed(r);
        account_index = *r;
    }
    // Reached for {} or an object holding only other keys.
    if (!account_index) return std::unexpected(zelora_json::missing_field("account_index"));
    return *account_index;
}

}  // namespace

// index_ stays 0 and instruction_error_ stays GenericError from the member defaults.
TransactionError::TransactionError(Kind kind) : kind_(kind) {
    VELKOR_ASSERT(!has_payload(kind), "TransactionError variant with payload built without its payload");
}

TransactionError::TransactionError(Kind kind, uint8_t index, InstructionError error)
    : kind_(kind), index_(index), instruction_error_(std::move(error)) {}

TransactionError TransactionError::instruction_error(uint8_t index, InstructionError error) {
    return {Kind::InstructionError, index, std::move(error)};
}

// Variants without an instruction error store GenericError, matching the member default, so the
// defaulted operator== in effect compares kind and index: two duplicate_instruction(3) are equal,
// 1 and 2 differ.
TransactionError TransactionError::duplicate_instruction(uint8_t index) {
    return {Kind::DuplicateInstruction, index, InstructionError::Kind::GenericError};
}

TransactionError TransactionError::insufficient_funds_for_rent(uint8_t account_index) {
    return {Kind::InsufficientFundsForRent, account_index, InstructionError::Kind::GenericError};
}

TransactionError TransactionError::program_execution_temporarily_restricted(uint8_t account_index) {
    return {Kind::ProgramExecutionTemporarilyRestricted, account_index, InstructionError::Kind::GenericError};
}

std::string_view variant_name(TransactionError::Kind kind) { return row(kind).name; }

std::string TransactionError::display() const {
    const std::string_view text = row(kind_).display;
    switch (kind_) {
        case Kind::InstructionError:
            // fmt::runtime is needed because the text comes from the table; placeholder counts are
            // checked only when this runs. The widened index prints as a number: 0 with custom(1)
            // gives "Error processing Instruction 0: custom program error: 0x1".
            return fmt::format(fmt::runtime(text), unsigned{index_}, instruction_error_.display());
        case Kind::DuplicateInstruction:
        case Kind::InsufficientFundsForRent:
        case Kind::ProgramExecutionTemporarilyRestricted:
            return fmt::format(fmt::runtime(text), unsigned{index_});
        default:
            return std::string(text);
    }
}

std::string TransactionError::debug() const {
    const std::string_view name = row(kind_).name;
    const std::string index = std::to_string(index_);
    switch (kind_) {
        case Kind::InstructionError:
            return zelora_debug::tuple(name, {index, instruction_error_.debug()});
        // DuplicateInstruction prints as a tuple, DuplicateInstruction(3); the account-index pair
        // prints as a record, InsufficientFundsForRent { account_index: 2 }, mirroring their JSON
        // shapes.
        case Kind::DuplicateInstruction:
            return zelora_debug::tuple(name, {index});
        case Kind::InsufficientFundsForRent:
        case Kind::ProgramExecutionTemporarilyRestricted:
            return zelora_debug::record(name, {{"account_index", index}});
        default:
            return std::string(name);
    }
}

// Externally tagged: a bare string names a variant without payload; a one-member object names the
// variant and holds its payload (null for a variant without payload).
zelora_json::ReadResult<TransactionError> TransactionError::deserialize(const zelora_json::Value& value) {
    // A bare string gives no payload pointer, while a one-member object gives a pointer even to
    // null, so "InsufficientFundsForRent" fails as a unit variant but {"InsufficientFundsForRent":
    // null} fails as invalid type null.
    auto variant = zelora_json::read_variant(value, kNames);
    if (!variant) return failed(variant);
    const auto kind = static_cast<Kind>(variant->index);
    const zelora_json::Value* payload = variant->payload;

    switch (kind) {
        case Kind::InstructionError:
            if (!payload)
                return std::unexpected(zelora_json::invalid_type_text("unit variant", "tuple variant"));
            return read_instruction_error(*payload);
        case Kind::DuplicateInstruction: {
            if (!payload)
                return std::unexpected(zelora_json::invalid_type_text("unit variant", "newtype variant"));
            // The newtype payload is the bare number; 256 and 1.0 fail as not a u8.
            auto index = zelora_json::read_u8(*payload);
            if (!index) return failed(index);
            return duplicate_instruction(*index);
        }
        case Kind::InsufficientFundsForRent:
        case Kind::ProgramExecutionTemporarilyRestricted: {
            if (!payload)
                return std::unexpected(zelora_json::invalid_type_text("unit variant", "struct variant"));
            auto account_index = read_account_index(*payload);
            if (!account_index) return failed(account_index);
            // Both kinds share the { account_index } shape, so the private constructor takes the
            // read kind directly.
            return TransactionError(kind, *account_index, InstructionError::Kind::GenericError);
        }
        default: {
            // Accepts an absent payload or null; 0 or {} fail as expected unit.
            auto unit = zelora_json::read_unit_payload(payload);
            if (!unit) return failed(unit);
            return TransactionError(kind);
        }
    }
}

}  // namespace zelora_transaction_error
