// Transaction and instruction errors in the chain's JSON form, with their display texts.

const INSTRUCTION_TEXT = {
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
  ReadonlyDataModified: 'instruction modified data of a read-only account',
  NotEnoughAccountKeys: 'insufficient account keys for instruction',
  InvalidSeeds: 'Provided seeds do not result in a valid address',
  IncorrectAuthority: 'Incorrect authority provided',
  InvalidAccountOwner: 'Invalid account owner',
  ArithmeticOverflow: 'Program arithmetic overflowed',
  IllegalOwner: 'Provided owner is not allowed',
};

const TRANSACTION_TEXT = {
  AccountNotFound: 'Attempt to debit an account but found no record of a prior credit.',
  ProgramAccountNotFound: 'Attempt to load a program that does not exist',
  InsufficientFundsForFee: 'Insufficient funds for fee',
  AlreadyProcessed: 'This transaction has already been processed',
  BlockhashNotFound: 'Blockhash not found',
  SignatureFailure: 'Transaction did not pass signature verification',
  SanitizeFailure: 'Transaction failed to sanitize accounts offsets correctly',
};

//! An instruction's failure: `error` is the InstructionError JSON ("Name" or {"Custom": n}).
export class InstructionFailure extends Error {
  constructor(error, detail) {
    super(detail ?? instructionErrorText(error));
    this.error = error;
  }
}

export const custom = (code) => ({ Custom: code });

export function instructionErrorText(error) {
  if (typeof error === 'object' && error !== null && 'Custom' in error) return `custom program error: 0x${error.Custom.toString(16)}`;
  return INSTRUCTION_TEXT[error] ?? String(error);
}

//! Display text of a TransactionError JSON value.
export function transactionErrorText(err) {
  if (typeof err === 'object' && err !== null && 'InstructionError' in err) {
    const [index, inner] = err.InstructionError;
    return `Error processing Instruction ${index}: ${instructionErrorText(inner)}`;
  }
  return TRANSACTION_TEXT[err] ?? String(err);
}
