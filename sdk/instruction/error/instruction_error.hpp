#pragma once
// Why one instruction of a transaction failed, as the chain reports it. Nodes send it inside the
// transaction errors of simulation results and signature statuses; we only read, copy and print it.

#include <cstdint>
#include <string>
#include <string_view>

#include "sdk/json/json.hpp"

namespace zelora_instruction::error {

class InstructionError {
  public:
    //! The variants in the chain's order; the position is the variant's tag.
    enum class Kind : uint8_t {
        GenericError,
        InvalidArgument,
        InvalidInstructionData,
        InvalidAccountData,
        AccountDataTooSmall,
        InsufficientFunds,
        IncorrectProgramId,
        MissingRequiredSignature,
        AccountAlreadyInitialized,
        UninitializedAccount,
        UnbalancedInstruction,
        ModifiedProgramId,
        ExternalAccountLamportSpend,
        ExternalAccountDataModified,
        ReadonlyLamportChange,
        ReadonlyDataModified,
        DuplicateAccountIndex,
        ExecutableModified,
        RentEpochModified,
        NotEnoughAccountKeys,
        AccountDataSizeChanged,
        AccountNotExecutable,
        AccountBorrowFailed,
        AccountBorrowOutstanding,
        DuplicateAccountOutOfSync,
        Custom,
        InvalidError,
        ExecutableDataModified,
        ExecutableLamportChange,
        ExecutableAccountNotRentExempt,
        UnsupportedProgramId,
        CallDepth,
        MissingAccount,
        ReentrancyNotAllowed,
        MaxSeedLengthExceeded,
        InvalidSeeds,
        InvalidRealloc,
        ComputationalBudgetExceeded,
        PrivilegeEscalation,
        ProgramEnvironmentSetupFailure,
        ProgramFailedToComplete,
        ProgramFailedToCompile,
        Immutable,
        IncorrectAuthority,
        BorshIoError,
        AccountNotRentExempt,
        InvalidAccountOwner,
        ArithmeticOverflow,
        UnsupportedSysvar,
        IllegalOwner,
        MaxAccountsDataAllocationsExceeded,
        MaxAccountsExceeded,
        MaxInstructionTraceLengthExceeded,
        BuiltinProgramsMustConsumeComputeUnits,
    };
    static constexpr size_t kVariantCount = 54;

    //! A variant without payload; `Custom` and `BorshIoError` stop (use their factories).
    InstructionError(Kind kind);  // NOLINT(google-explicit-constructor): reads like the variant
    //! `Custom` with a program-defined error code.
    static InstructionError custom(uint32_t code);
    //! `BorshIoError` with the text of the failed (de)serialisation.
    static InstructionError borsh_io_error(std::string text);

    //! Reads the externally tagged JSON form: "Name", {"Name": null}, {"Custom": 1},
    //! {"BorshIoError": "text"}.
    [[nodiscard]] static zelora_json::ReadResult<InstructionError> deserialize(
        const zelora_json::Value& value);

    Kind kind() const { return kind_; }

    std::string display() const;
    //! Variant name and payload: AccountAlreadyInitialized, Custom(6001), BorshIoError("...").
    std::string debug() const;

    bool operator==(const InstructionError&) const = default;

  private:
    InstructionError(Kind kind, uint32_t code, std::string text);

    Kind kind_;
    uint32_t code_ = 0;
    std::string text_;
};

//! The variant's name as the chain spells it ("AccountAlreadyInitialized").
std::string_view variant_name(InstructionError::Kind kind);

}  // namespace zelora_instruction::error

template <>
struct zelora_json::Read<zelora_instruction::error::InstructionError> {
    [[nodiscard]] static ReadResult<zelora_instruction::error::InstructionError> from(const Value& v) {
        return zelora_instruction::error::InstructionError::deserialize(v);
    }
};
