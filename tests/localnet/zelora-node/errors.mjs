// Instruction failures of the stand-in's programs; their display texts come from lib/tx-errors.mjs.
import { instructionErrorText } from '../lib/tx-errors.mjs';

//! An instruction's failure: `error` is the InstructionError JSON ("Name" or {"Custom": n}).
export class InstructionFailure extends Error {
  constructor(error, detail) {
    super(detail ?? instructionErrorText(error));
    this.error = error;
  }
}

export const custom = (code) => ({ Custom: code });
