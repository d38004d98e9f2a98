// Transaction errors in the JSON form Solana nodes answer with ("BlockhashNotFound",
// {"InstructionError":[0,{"Custom":1}]}, {"InsufficientFundsForRent":{"account_index":2}}), from
// LiteSVM's error objects or built by the bank program here. Their display texts are in
// lib/tx-errors.mjs.

// Variant names in LiteSVM's enumeration order (its TransactionErrorFieldless and
// InstructionErrorFieldless are numbered in the runtime's declaration order).
const TRANSACTION_ERRORS = [
    'AccountInUse',
    'AccountLoadedTwice',
    'AccountNotFound',
    'ProgramAccountNotFound',
    'InsufficientFundsForFee',
    'InvalidAccountForFee',
    'AlreadyProcessed',
    'BlockhashNotFound',
    'CallChainTooDeep',
    'MissingSignatureForFee',
    'InvalidAccountIndex',
    'SignatureFailure',
    'InvalidProgramForExecution',
    'SanitizeFailure',
    'ClusterMaintenance',
    'AccountBorrowOutstanding',
    'WouldExceedMaxBlockCostLimit',
    'UnsupportedVersion',
    'InvalidWritableAccount',
    'WouldExceedMaxAccountCostLimit',
    'WouldExceedAccountDataBlockLimit',
    'TooManyAccountLocks',
    'AddressLookupTableNotFound',
    'InvalidAddressLookupTableOwner',
    'InvalidAddressLookupTableData',
    'InvalidAddressLookupTableIndex',
    'InvalidRentPayingAccount',
    'WouldExceedMaxVoteCostLimit',
    'WouldExceedAccountDataTotalLimit',
    'MaxLoadedAccountsDataSizeExceeded',
    'ResanitizationNeeded',
    'InvalidLoadedAccountsDataSizeLimit',
    'UnbalancedTransaction',
    'ProgramCacheHitMaxLimit',
    'CommitCancelled',
];
const INSTRUCTION_ERRORS = [
    'GenericError',
    'InvalidArgument',
    'InvalidInstructionData',
    'InvalidAccountData',
    'AccountDataTooSmall',
    'InsufficientFunds',
    'IncorrectProgramId',
    'MissingRequiredSignature',
    'AccountAlreadyInitialized',
    'UninitializedAccount',
    'UnbalancedInstruction',
    'ModifiedProgramId',
    'ExternalAccountLamportSpend',
    'ExternalAccountDataModified',
    'ReadonlyLamportChange',
    'ReadonlyDataModified',
    'DuplicateAccountIndex',
    'ExecutableModified',
    'RentEpochModified',
    'NotEnoughAccountKeys',
    'AccountDataSizeChanged',
    'AccountNotExecutable',
    'AccountBorrowFailed',
    'AccountBorrowOutstanding',
    'DuplicateAccountOutOfSync',
    'InvalidError',
    'ExecutableDataModified',
    'ExecutableLamportChange',
    'ExecutableAccountNotRentExempt',
    'UnsupportedProgramId',
    'CallDepth',
    'MissingAccount',
    'ReentrancyNotAllowed',
    'MaxSeedLengthExceeded',
    'InvalidSeeds',
    'InvalidRealloc',
    'ComputationalBudgetExceeded',
    'PrivilegeEscalation',
    'ProgramEnvironmentSetupFailure',
    'ProgramFailedToComplete',
    'ProgramFailedToCompile',
    'Immutable',
    'IncorrectAuthority',
    'AccountNotRentExempt',
    'InvalidAccountOwner',
    'ArithmeticOverflow',
    'UnsupportedSysvar',
    'IllegalOwner',
    'MaxAccountsDataAllocationsExceeded',
    'MaxAccountsExceeded',
    'MaxInstructionTraceLengthExceeded',
    'BuiltinProgramsMustConsumeComputeUnits',
    'BorshIoError',
];

function instructionErrorJson(err) {
    if (typeof err === 'number') return INSTRUCTION_ERRORS[err] ?? 'InvalidError';
    if (err && typeof err.code === 'number') return { Custom: err.code };
    if (err && typeof err.msg === 'string') return 'BorshIoError';
    return 'InvalidError';
}

// JSON form of a LiteSVM FailedTransactionMetadata's err(); `shift` is added to an instruction
// index (a transaction run in pieces names instructions of the whole transaction).
export function liteSvmErrorJson(err, shift = 0) {
    if (typeof err === 'number') return TRANSACTION_ERRORS[err] ?? 'SanitizeFailure';
    const name = err?.constructor?.name ?? '';
    if (name.includes('InstructionError')) return instructionError(err.index + shift, instructionErrorJson(err.err()));
    if (name.includes('DuplicateInstruction')) return { DuplicateInstruction: err.index + shift };
    if (name.includes('InsufficientFundsForRent'))
        return { InsufficientFundsForRent: { account_index: err.accountIndex } };
    if (name.includes('ProgramExecutionTemporarilyRestricted')) {
        return { ProgramExecutionTemporarilyRestricted: { account_index: err.accountIndex } };
    }
    return 'SanitizeFailure';
}

export const instructionError = (index, err) => ({ InstructionError: [index, err] });

// Errors with which a transaction never lands in a block: it gets no status and pays no fee.
export function landsInBlock(err) {
    return (
        err === null ||
        ![
            'AccountNotFound',
            'InsufficientFundsForFee',
            'InvalidAccountForFee',
            'AlreadyProcessed',
            'BlockhashNotFound',
            'SignatureFailure',
            'SanitizeFailure',
            'MissingSignatureForFee',
            'UnsupportedVersion',
            'InvalidAccountIndex',
            'ProgramAccountNotFound',
            'AccountLoadedTwice',
            'InvalidProgramForExecution',
        ].includes(err)
    );
}
