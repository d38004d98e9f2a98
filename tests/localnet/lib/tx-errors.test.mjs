// Display texts of transaction and instruction errors, as Solana's nodes word them, for the JSON
// forms both stand-in nodes answer with.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { instructionErrorText, transactionErrorText } from './tx-errors.mjs';

test('transaction errors display as the nodes word them', () => {
  for (const [err, text] of [
    [{ InstructionError: [0, { Custom: 1 }] }, 'Error processing Instruction 0: custom program error: 0x1'],
    [
      { InstructionError: [2, 'AccountAlreadyInitialized'] },
      'Error processing Instruction 2: instruction requires an uninitialized account',
    ],
    [
      { InstructionError: [1, 'ReadonlyDataModified'] },
      'Error processing Instruction 1: instruction modified data of a read-only account',
    ],
    [
      { InstructionError: [3, 'ComputationalBudgetExceeded'] },
      'Error processing Instruction 3: Computational budget exceeded',
    ],
    [{ InstructionError: [0, 'Immutable'] }, 'Error processing Instruction 0: Immutable'],
    ['BlockhashNotFound', 'Blockhash not found'],
    ['AccountNotFound', 'Attempt to debit an account but found no record of a prior credit.'],
    ['CommitCancelled', 'CommitCancelled'],
    [{ DuplicateInstruction: 4 }, 'Transaction contains a duplicate instruction (4) that is not allowed'],
    [
      { InsufficientFundsForRent: { account_index: 2 } },
      'Transaction results in an account (2) with insufficient funds for rent',
    ],
  ])
    assert.equal(transactionErrorText(err), text, JSON.stringify(err));
});

test('custom codes display in lower-case hex without leading zeros', () => {
  for (const [code, text] of [
    [0, '0x0'],
    [0x1770, '0x1770'],
    [4294967295, '0xffffffff'],
  ]) {
    assert.equal(instructionErrorText({ Custom: code }), `custom program error: ${text}`);
  }
});
