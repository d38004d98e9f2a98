// The ledger's own programs on the stand-in: system, compute budget (no-op) and associated token
// account, and the helpers on the instruction context that every program uses (the bridge's programs
// are in bridge-programs.mjs). Each handler gets an instruction context and either returns (the
// changes stay in ctx.view) or throws InstructionFailure.
import { custom, InstructionFailure } from './errors.mjs';
import { SYSTEM_PROGRAM, TOKEN_PROGRAM, associatedTokenAddress } from './keys.mjs';
import {
  Borsh,
  DataError,
  MINT_SIZE,
  TOKEN_ACCOUNT_SIZE,
  tokenAccountData,
  tokenMint,
  tokenOwner,
} from './layouts.mjs';
import { b58encode } from './wire.mjs';

export const COMPUTE_BUDGET_PROGRAM = 'ComputeBudget111111111111111111111111111111';

//! Lamports an account of `space` data bytes needs to be rent exempt.
export const rentExempt = (space) => BigInt(space + 128) * 6960n;

// ---- helpers on the instruction context ----

//! The key of the instruction's account `i`, checked to sign or to be writable when asked.
export function acct(ctx, i, { signer = false, writable = false } = {}) {
  const a = ctx.accounts[i];
  if (!a) throw new InstructionFailure('NotEnoughAccountKeys');
  if (signer && !a.isSigner) {
    ctx.logs.push(`Program log: ${a.key} must sign`);
    throw new InstructionFailure('MissingRequiredSignature');
  }
  if (writable && !a.isWritable) {
    ctx.logs.push(`Program log: ${a.key} must be writable`);
    throw new InstructionFailure('ReadonlyDataModified');
  }
  return a.key;
}

//! Fails with `error` (InvalidSeeds by default) when `actual` is not the `expected` key.
export function expectKey(ctx, actual, expected, what, error = 'InvalidSeeds') {
  if (actual !== expected) {
    ctx.logs.push(`Program log: ${what}: expected ${expected}, got ${actual}`);
    throw new InstructionFailure(error);
  }
}

//! The value of `fn`, a read of the instruction data; a malformed read fails as InvalidInstructionData.
export function parse(ctx, fn) {
  try {
    return fn();
  } catch (e) {
    if (e instanceof DataError) {
      ctx.logs.push(`Program log: ${e.message}`);
      throw new InstructionFailure('InvalidInstructionData');
    }
    throw e;
  }
}

// Moves lamports as the system program does for a transfer or an account creation.
function debit(ctx, from, lamports) {
  const a = ctx.view.get(from);
  const have = a?.lamports ?? 0n;
  if (have < lamports) {
    ctx.logs.push(`Transfer: insufficient lamports ${have}, need ${lamports}`);
    throw new InstructionFailure(custom(1));
  }
  a.lamports -= lamports;
  ctx.view.set(from, a);
}
function credit(ctx, to, lamports) {
  const a = ctx.view.get(to) ?? { lamports: 0n, data: new Uint8Array(0), owner: SYSTEM_PROGRAM, executable: false };
  a.lamports += lamports;
  ctx.view.set(to, a);
}

//! A program's call of the system program's account creation (invoke depth 2 in the logs).
export function createAccount(ctx, payer, key, space, owner) {
  ctx.logs.push(`Program ${SYSTEM_PROGRAM} invoke [2]`);
  try {
    systemCreate(ctx, payer, key, rentExempt(space), space, owner);
  } catch (e) {
    if (e instanceof InstructionFailure) ctx.logs.push(`Program ${SYSTEM_PROGRAM} failed: ${e.message}`);
    throw e;
  }
  ctx.logs.push(`Program ${SYSTEM_PROGRAM} success`);
}

function systemCreate(ctx, payer, key, lamports, space, owner) {
  const existing = ctx.view.get(key);
  if (existing && (existing.lamports > 0n || existing.data.length > 0 || existing.owner !== SYSTEM_PROGRAM)) {
    ctx.logs.push(`Create Account: account Address { address: ${key}, base: None } already in use`);
    throw new InstructionFailure(custom(0));
  }
  debit(ctx, payer, lamports);
  ctx.view.set(key, { lamports, data: new Uint8Array(space), owner, executable: false });
  ctx.transfers.push({ from: payer, to: key, lamports: lamports.toString() });
}

//! Replaces the data of an account of the view.
export function writeData(ctx, key, data) {
  const a = ctx.view.get(key);
  a.data = data;
  ctx.view.set(key, a);
}

//! The token account at `key` in the view, or null when it holds none.
export function tokenAccount(ctx, key) {
  const a = ctx.view.get(key);
  if (!a || a.owner !== TOKEN_PROGRAM || a.data.length !== TOKEN_ACCOUNT_SIZE) return null;
  return a;
}

// ---- system program ----

//! The system program: create account (0) and transfer (2).
export function system(ctx) {
  const r = new Borsh(ctx.data);
  const tag = parse(ctx, () => r.u32());
  if (tag === 0) {
    const [lamports, space, owner] = parse(ctx, () => {
      const v = [r.u64(), r.u64(), b58encode(r.fixed(32))];
      r.end();
      return v;
    });
    const from = acct(ctx, 0, { signer: true, writable: true });
    const to = acct(ctx, 1, { signer: true, writable: true });
    if (space > 10n * 1024n * 1024n) throw new InstructionFailure('InvalidArgument');
    ctx.decoded = {
      program: 'system',
      name: 'createAccount',
      from,
      to,
      lamports: lamports.toString(),
      space: Number(space),
      owner,
    };
    systemCreate(ctx, from, to, lamports, Number(space), owner);
    return;
  }
  if (tag === 2) {
    const lamports = parse(ctx, () => {
      const v = r.u64();
      r.end();
      return v;
    });
    const from = acct(ctx, 0, { signer: true, writable: true });
    const to = acct(ctx, 1, { writable: true });
    ctx.decoded = { program: 'system', name: 'transfer', from, to, lamports: lamports.toString() };
    const source = ctx.view.get(from);
    if (source && source.data.length > 0) {
      ctx.logs.push('Transfer: `from` must not carry data');
      throw new InstructionFailure('InvalidArgument');
    }
    debit(ctx, from, lamports);
    credit(ctx, to, lamports);
    ctx.transfers.push({ from, to, lamports: lamports.toString() });
    return;
  }
  ctx.decoded = { program: 'system', name: `instruction ${tag}` };
  ctx.logs.push(`Program log: system instruction ${tag} is not served by this node`);
  throw new InstructionFailure('InvalidInstructionData');
}

// ---- associated token account program ----

function createTokenAccount(ctx, funder, key, mint, owner) {
  createAccount(ctx, funder, key, TOKEN_ACCOUNT_SIZE, TOKEN_PROGRAM);
  writeData(ctx, key, tokenAccountData(mint, owner));
}

//! The associated token account program: create (empty data or 0) and create-idempotent (1).
export function associatedTokenAccount(ctx) {
  const kind = ctx.data.length === 0 ? 0 : ctx.data[0];
  if (ctx.data.length > 1 || kind > 1) throw new InstructionFailure('InvalidInstructionData');
  const funder = acct(ctx, 0, { signer: true, writable: true });
  const ata = acct(ctx, 1, { writable: true });
  const wallet = acct(ctx, 2);
  const mint = acct(ctx, 3);
  const systemProgram = acct(ctx, 4);
  const tokenProgram = acct(ctx, 5);
  ctx.decoded = {
    program: 'associatedToken',
    name: kind === 1 ? 'createIdempotent' : 'create',
    funder,
    account: ata,
    wallet,
    mint,
  };
  expectKey(ctx, systemProgram, SYSTEM_PROGRAM, 'system program', 'IncorrectProgramId');
  expectKey(ctx, tokenProgram, TOKEN_PROGRAM, 'token program', 'IncorrectProgramId');
  expectKey(ctx, ata, associatedTokenAddress(wallet, mint, tokenProgram), 'associated token account');
  const m = ctx.view.get(mint);
  if (!m || m.owner !== TOKEN_PROGRAM || m.data.length !== MINT_SIZE) {
    ctx.logs.push(`Program log: mint ${mint} is not a mint of the token program`);
    throw new InstructionFailure('InvalidAccountOwner');
  }
  const existing = tokenAccount(ctx, ata);
  if (existing && kind === 1) {
    if (tokenOwner(existing.data) !== wallet || tokenMint(existing.data) !== mint)
      throw new InstructionFailure('IllegalOwner');
    ctx.logs.push('Program log: associated token account exists');
    return;
  }
  createTokenAccount(ctx, funder, ata, mint, wallet);
}

//! The compute budget program: accepted, no effect.
export function computeBudget(ctx) {
  ctx.decoded = { program: 'computeBudget' };
}
