// Transaction errors in the JSON form Solana nodes answer with ("BlockhashNotFound",
// {"InstructionError":[0,{"Custom":1}]}, {"InsufficientFundsForRent":{"account_index":2}}) and
// their display texts, from LiteSVM's error objects or built by the bank program here.

// Variant names in LiteSVM's enumeration order (its TransactionErrorFieldless and
// InstructionErrorFieldless are numbered in the runtime's declaration order).
const TRANSACTION_ERRORS = [
    'AccountInUse', 'AccountLoadedTwice', 'AccountNotFound', 'ProgramAccountNotFound', 'InsufficientFundsForFee',
    'InvalidAccountForFee', 'AlreadyProcessed', 'BlockhashNotFound', 'CallChainTooDeep', 'MissingSignatureForFee',
    'InvalidAccountIndex', 'SignatureFailure', 'InvalidProgramForExecution', 'SanitizeFailure', 'ClusterMaintenance',
    'AccountBorrowOutstanding', 'WouldExceedMaxBlockCostLimit', 'UnsupportedVersion', 'InvalidWritableAccount',
    'WouldExceedMaxAccountCostLimit', 'WouldExceedAccountDataBlockLimit', 'TooManyAccountLocks',
    'AddressLookupTableNotFound', 'InvalidAddressLookupTableOwner', 'InvalidAddressLookupTableData',
    'InvalidAddressLookupTableIndex', 'InvalidRentPayingAccount', 'WouldExceedMaxVoteCostLimit',
    'WouldExceedAccountDataTotalLimit', 'MaxLoadedAccountsDataSizeExceeded', 'ResanitizationNeeded',
    'InvalidLoadedAccountsDataSizeLimit', 'UnbalancedTransaction', 'ProgramCacheHitMaxLimit', 'CommitCancelled',
];
const INSTRUCTION_ERRORS = [
    'GenericError', 'InvalidArgument', 'InvalidInstructionData', 'InvalidAccountData', 'AccountDataTooSmall',
    'InsufficientFunds', 'IncorrectProgramId', 'MissingRequiredSignature', 'AccountAlreadyInitialized',
    'UninitializedAccount', 'UnbalancedInstruction', 'ModifiedProgramId', 'ExternalAccountLamportSpend',
    'ExternalAccountDataModified', 'ReadonlyLamportChange', 'ReadonlyDataModified', 'DuplicateAccountIndex',
    'ExecutableModified', 'RentEpochModified', 'NotEnoughAccountKeys', 'AccountDataSizeChanged',
    'AccountNotExecutable', 'AccountBorrowFailed', 'AccountBorrowOutstanding', 'DuplicateAccountOutOfSync',
    'InvalidError', 'ExecutableDataModified', 'ExecutableLamportChange', 'ExecutableAccountNotRentExempt',
    'UnsupportedProgramId', 'CallDepth', 'MissingAccount', 'ReentrancyNotAllowed', 'MaxSeedLengthExceeded',
    'InvalidSeeds', 'InvalidRealloc', 'ComputationalBudgetExceeded', 'PrivilegeEscalation',
    'ProgramEnvironmentSetupFailure', 'ProgramFailedToComplete', 'ProgramFailedToCompile', 'Immutable',
    'IncorrectAuthority', 'AccountNotRentExempt', 'InvalidAccountOwner', 'ArithmeticOverflow', 'UnsupportedSysvar',
    'IllegalOwner', 'MaxAccountsDataAllocationsExceeded', 'MaxAccountsExceeded', 'MaxInstructionTraceLengthExceeded',
    'BuiltinProgramsMustConsumeComputeUnits', 'BorshIoError',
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
    if (name.includes('InsufficientFundsForRent')) return { InsufficientFundsForRent: { account_index: err.accountIndex } };
    if (name.includes('ProgramExecutionTemporarilyRestricted')) {
        return { ProgramExecutionTemporarilyRestricted: { account_index: err.accountIndex } };
    }
    return 'SanitizeFailure';
}

export const instructionError = (index, err) => ({ InstructionError: [index, err] });

const INSTRUCTION_TEXTS = {
    GenericError: 'generic instruction error',
    InvalidArgument: 'invalid program argument',
    InvalidInstructionData: 'invalid instruction data',
    InvalidAccountData: 'invalid account data for instruction',
    AccountDataTooSmall: 'account data too small for instruction',
    InsufficientFunds: 'insufficient funds for instruction',
    IncorrectProgramId: 'incorrect program id for instruction',
    MissingRequiredSignature: 'missing required signature for instruction',
    AccountAlreadyInitialized: 'instruction requires an uninitialized account',
    UninitializedAccount: 'instruction requires an initialized account',
    NotEnoughAccountKeys: 'insufficient account keys for instruction',
    InvalidSeeds: 'Provided seeds do not result in a valid address',
    ComputationalBudgetExceeded: 'Computational budget exceeded',
    IllegalOwner: 'Provided owner is not allowed',
    ArithmeticOverflow: 'Program arithmetic overflowed',
};
const TRANSACTION_TEXTS = {
    AccountInUse: 'Account in use',
    AccountLoadedTwice: 'Account loaded twice',
    AccountNotFound: 'Attempt to debit an account but found no record of a prior credit.',
    ProgramAccountNotFound: 'Attempt to load a program that does not exist',
    InsufficientFundsForFee: 'Insufficient funds for fee',
    InvalidAccountForFee: 'This account may not be used to pay transaction fees',
    AlreadyProcessed: 'This transaction has already been processed',
    BlockhashNotFound: 'Blockhash not found',
    MissingSignatureForFee: 'Transaction requires a fee but has no signature present',
    InvalidAccountIndex: 'Transaction contains an invalid account reference',
    SignatureFailure: 'Transaction did not pass signature verification',
    InvalidProgramForExecution: 'This program may not be used for executing instructions',
    SanitizeFailure: 'Transaction failed to sanitize accounts offsets correctly',
    UnsupportedVersion: 'Transaction version is unsupported',
    InvalidWritableAccount: 'Transaction loads a writable account that cannot be written',
};

// Display text of a JSON transaction error, as Solana's nodes word it.
export function errorText(err) {
    if (typeof err === 'string') return TRANSACTION_TEXTS[err] ?? err;
    if (err.InstructionError) {
        const [index, inner] = err.InstructionError;
        const text = typeof inner === 'string'
            ? (INSTRUCTION_TEXTS[inner] ?? inner)
            : inner.Custom !== undefined ? `custom program error: 0x${inner.Custom.toString(16)}` : JSON.stringify(inner);
        return `Error processing Instruction ${index}: ${text}`;
    }
    if (err.DuplicateInstruction !== undefined) {
        return `Transaction contains a duplicate instruction (${err.DuplicateInstruction}) that is not allowed`;
    }
    if (err.InsufficientFundsForRent) {
        return `Transaction results in an account (${err.InsufficientFundsForRent.account_index}) with insufficient funds for rent`;
    }
    return JSON.stringify(err);
}

// Errors with which a transaction never lands in a block: it gets no status and pays no fee.
export function landsInBlock(err) {
    return err === null || !['AccountNotFound', 'InsufficientFundsForFee', 'InvalidAccountForFee', 'AlreadyProcessed',
        'BlockhashNotFound', 'SignatureFailure', 'SanitizeFailure', 'MissingSignatureForFee',
        'UnsupportedVersion', 'InvalidAccountIndex', 'ProgramAccountNotFound', 'AccountLoadedTwice',
        'InvalidProgramForExecution'].includes(err);
}
