#pragma once
// Why a whole transaction failed or was refused, as the chain reports it in simulation results and
// signature statuses. We only read, copy and print it.

#include <cstdint>
#include <string>
#include <string_view>

#include "sdk/instruction/error/instruction_error.hpp"
#include "sdk/json/json.hpp"

namespace zelora_transaction_error {

using zelora_instruction::error::InstructionError;

class TransactionError {
  public:
    //! The variants in the chain's order; the position is the variant's tag.
    enum class Kind : uint8_t {
        AccountInUse,
        AccountLoadedTwice,
        AccountNotFound,
        ProgramAccountNotFound,
        InsufficientFundsForFee,
        InvalidAccountForFee,
        AlreadyProcessed,
        BlockhashNotFound,
        InstructionError,
        CallChainTooDeep,
        MissingSignatureForFee,
        InvalidAccountIndex,
        SignatureFailure,
        InvalidProgramForExecution,
        SanitizeFailure,
        ClusterMaintenance,
        AccountBorrowOutstanding,
        WouldExceedMaxBlockCostLimit,
        UnsupportedVersion,
        InvalidWritableAccount,
        WouldExceedMaxAccountCostLimit,
        WouldExceedAccountDataBlockLimit,
        TooManyAccountLocks,
        InvalidRentPayingAccount,
        WouldExceedMaxVoteCostLimit,
        WouldExceedAccountDataTotalLimit,
        DuplicateInstruction,
        InsufficientFundsForRent,
        MaxLoadedAccountsDataSizeExceeded,
        InvalidLoadedAccountsDataSizeLimit,
        ResanitizationNeeded,
        ProgramExecutionTemporarilyRestricted,
        UnbalancedTransaction,
        ProgramCacheHitMaxLimit,
        InvalidOpenIdSignature,
        InvalidOpenIdZKSignature,
        SessionKeyExpired,
        UnsupportedProgramUpdateInBatchedTransaction,
    };
    static constexpr size_t kVariantCount = 38;

    //! A variant without payload; the four variants with payload stop (use their factories).
    TransactionError(Kind kind);  // NOLINT(google-explicit-constructor): reads like the variant
    //! `InstructionError(index, error)`: instruction `index` of the message failed with `error`.
    static TransactionError instruction_error(uint8_t index, InstructionError error);
    //! `DuplicateInstruction(index)`.
    static TransactionError duplicate_instruction(uint8_t index);
    //! `InsufficientFundsForRent { account_index }`.
    static TransactionError insufficient_funds_for_rent(uint8_t account_index);
    //! `ProgramExecutionTemporarilyRestricted { account_index }`.
    static TransactionError program_execution_temporarily_restricted(uint8_t account_index);

    //! Reads the externally tagged JSON form: "BlockhashNotFound", {"InstructionError": [0, {"Custom": 1}]},
    //! {"DuplicateInstruction": 3}, {"InsufficientFundsForRent": {"account_index": 2}}.
    [[nodiscard]] static zelora_json::ReadResult<TransactionError> deserialize(
        const zelora_json::Value& value);

    Kind kind() const { return kind_; }
    //! The instruction index of `InstructionError` and `DuplicateInstruction`, the `account_index` of
    //! `InsufficientFundsForRent` and `ProgramExecutionTemporarilyRestricted`; 0 for the others.
    uint8_t index() const { return index_; }
    //! The carried error of `InstructionError`; `GenericError` for every other variant.
    const InstructionError& instruction_error() const { return instruction_error_; }

    std::string display() const;
    //! Variant name and payload: BlockhashNotFound, InstructionError(0, Custom(1)),
    //! InsufficientFundsForRent { account_index: 2 }.
    std::string debug() const;

    bool operator==(const TransactionError&) const = default;

  private:
    TransactionError(Kind kind, uint8_t index, InstructionError error);

    Kind kind_;
    uint8_t index_ = 0;
    InstructionError instruction_error_{InstructionError::Kind::GenericError};
};

//! The variant's name as the chain spells it ("BlockhashNotFound").
std::string_view variant_name(TransactionError::Kind kind);

}  // namespace zelora_transaction_error

template <>
struct zelora_json::Read<zelora_transaction_error::TransactionError> {
    [[nodiscard]] static ReadResult<zelora_transaction_error::TransactionError> from(const Value& v) {
        return zelora_transaction_error::TransactionError::deserialize(v);
    }
};
