// The stand-in's ledger: accounts, the slot and epoch clock, recent blockhashes, signature statuses
// and the execution of decoded transactions.
import { sha256 } from '@noble/hashes/sha2.js';
import { u64le } from '../lib/bytes.mjs';
import { instructionErrorText } from '../lib/tx-errors.mjs';
import { InstructionFailure } from './errors.mjs';
import {
  ATA_PROGRAM,
  BRIDGE_PROGRAM,
  DEPOSIT_ADDRESSES_PROGRAM,
  MINTER_PROGRAM,
  SYSTEM_PROGRAM,
  TOKEN_PROGRAM,
  text,
} from './keys.mjs';
import { TOKEN_ACCOUNT_SIZE, tokenAmount, tokenMint, tokenOwner } from './layouts.mjs';
import { COMPUTE_BUDGET_PROGRAM, PROGRAMS } from './programs.mjs';
import { b58encode, isSigner, isWritable } from './wire.mjs';

const LAMPORTS_PER_SIGNATURE = 5000n;
export const FINALIZED_AFTER_SLOTS = 32;
const LOADER = 'BPFLoaderUpgradeab1e11111111111111111111111';
const NATIVE_LOADER = 'NativeLoader1111111111111111111111111111111';

const cloneAccount = (a) => ({
  lamports: a.lamports,
  data: Uint8Array.from(a.data),
  owner: a.owner,
  executable: a.executable,
});

//! Accounts with copy-on-read views for atomic execution.
export class Accounts {
  constructor() {
    this.map = new Map();
  }
  get(key) {
    const a = this.map.get(key);
    return a ? cloneAccount(a) : undefined;
  }
  set(key, account) {
    if (account.lamports === 0n && account.data.length === 0 && account.owner === SYSTEM_PROGRAM) this.map.delete(key);
    else this.map.set(key, cloneAccount(account));
  }
  view() {
    const base = this;
    const overlay = new Map();
    return {
      get: (key) =>
        overlay.has(key) ? (overlay.get(key) ? cloneAccount(overlay.get(key)) : undefined) : base.get(key),
      set: (key, account) => overlay.set(key, cloneAccount(account)),
      commit: () => {
        for (const [k, a] of overlay) base.set(k, a);
      },
    };
  }
}

//! Slots advance with time (slotMs per slot) and by request; with slotMs 0 they advance only on
//! events: endSlot() (the node calls it after every send and status query) and advanceSlots().
//! Epochs advance every epochSecs (0 = only by request). Blockhashes are those the node handed out; one stays valid for
//! `blockhashValidSlots` slots after the slot it was issued in.
export class Clock {
  constructor({ slotMs, epochSecs, epoch, blockhashValidSlots, now = () => Date.now() }) {
    this.slotMs = slotMs;
    this.epochSecs = epochSecs;
    this.blockhashValidSlots = blockhashValidSlots;
    this.now = now;
    this.start = now();
    this.extraSlots = 0;
    this.held = false; // slots held: sends and status queries stay in one slot (one blockhash)
    this.epochAnchor = { time: this.start, epoch };
    this.epochStartSlot = 0;
    this.lastEpoch = epoch;
    this.issued = new Map(); // blockhash -> slot
    this.genesis = sha256(text(`zelora-localnet-genesis-${this.start}-${Math.random()}`));
  }
  slot() {
    return this.slotMs > 0 ? Math.floor((this.now() - this.start) / this.slotMs) + this.extraSlots : this.extraSlots;
  }
  //! Ends the current slot when slots follow events (slotMs 0) and are not held; with a slot
  //! length, time does.
  endSlot() {
    if (this.slotMs === 0 && !this.held) this.extraSlots += 1;
  }
  advanceSlots(n) {
    this.extraSlots += n;
  }
  epoch() {
    const { time, epoch } = this.epochAnchor;
    const e = this.epochSecs > 0 ? epoch + Math.floor((this.now() - time) / (this.epochSecs * 1000)) : epoch;
    if (e !== this.lastEpoch) {
      this.lastEpoch = e;
      this.epochStartSlot = this.slot();
    }
    return e;
  }
  stepEpoch(n) {
    this.epoch();
    this.epochAnchor = { time: this.epochAnchor.time, epoch: this.epochAnchor.epoch + n };
    this.epoch();
  }
  setEpoch(n) {
    this.epochAnchor = { time: this.now(), epoch: n };
    this.epoch();
  }
  slotsInEpoch() {
    return this.epochSecs > 0 && this.slotMs > 0
      ? Math.max(1, Math.round((this.epochSecs * 1000) / this.slotMs))
      : 432000;
  }
  epochInfo(transactionCount) {
    const epoch = this.epoch();
    const slot = this.slot();
    const slotsInEpoch = this.slotsInEpoch();
    return {
      epoch,
      slotIndex: Math.min(slot - this.epochStartSlot, slotsInEpoch - 1),
      slotsInEpoch,
      absoluteSlot: slot,
      blockHeight: slot,
      transactionCount,
    };
  }
  latestBlockhash() {
    const slot = this.slot();
    const hash = b58encode(sha256(new Uint8Array([...this.genesis, ...u64le(slot)])));
    if (!this.issued.has(hash)) this.issued.set(hash, slot);
    return { blockhash: hash, lastValidBlockHeight: slot + this.blockhashValidSlots };
  }
  isBlockhashValid(hash) {
    const slot = this.issued.get(hash);
    return slot !== undefined && this.slot() <= slot + this.blockhashValidSlots;
  }
}

// Lamports and token amounts of every account of the message, before or after.
function snapshot(view, keys) {
  return keys.map((k) => {
    const a = view.get(k);
    const token =
      a && a.owner === TOKEN_PROGRAM && a.data.length === TOKEN_ACCOUNT_SIZE
        ? { mint: tokenMint(a.data), owner: tokenOwner(a.data), amount: tokenAmount(a.data) }
        : null;
    return { lamports: a?.lamports ?? 0n, token };
  });
}

//! Executes a decoded, signature-checked transaction on a view of the accounts. Returns
//! {err, logs, fee, decoded, transfers, balanceChanges, tokenBalanceChanges, view}; the caller commits
//! the view. A failed instruction rolls back every instruction but keeps the fee.
export function execute(accounts, tx, env) {
  const m = tx.message;
  const keys = m.accountKeys.map(b58encode);
  const feePayer = keys[0];
  const fee = LAMPORTS_PER_SIGNATURE * BigInt(tx.signatures.length);
  const logs = [];
  const decoded = [];
  const transfers = [];

  const feeView = accounts.view();
  const payer = feeView.get(feePayer);
  if (!payer) return { err: 'AccountNotFound', logs, fee: 0n, decoded, transfers, refused: true };
  if (payer.owner !== SYSTEM_PROGRAM || payer.data.length > 0)
    return { err: 'InvalidAccountForFee', logs, fee: 0n, decoded, transfers, refused: true };
  if (payer.lamports < fee) return { err: 'InsufficientFundsForFee', logs, fee: 0n, decoded, transfers, refused: true };
  for (const ix of m.instructions) {
    const id = keys[ix.programIdIndex];
    if (!PROGRAMS.has(id)) return { err: 'ProgramAccountNotFound', logs, fee: 0n, decoded, transfers, refused: true };
  }
  payer.lamports -= fee;
  feeView.set(feePayer, payer);
  const before = snapshot(feeView, keys);

  const view = accounts.view();
  view.set(feePayer, payer);
  let err = null;
  for (let i = 0; i < m.instructions.length; i++) {
    const ix = m.instructions[i];
    const programId = keys[ix.programIdIndex];
    const ctx = {
      index: i,
      programId,
      data: ix.data,
      view,
      logs,
      transfers,
      env,
      epoch: env.epoch,
      slot: env.slot,
      config: env.config,
      accounts: ix.accounts.map((k) => ({ key: keys[k], isSigner: isSigner(m, k), isWritable: isWritable(m, k) })),
      decoded: { program: programId, name: 'unknown' },
    };
    logs.push(`Program ${programId} invoke [1]`);
    try {
      PROGRAMS.get(programId)(ctx);
      logs.push(`Program ${programId} success`);
      decoded.push(ctx.decoded);
    } catch (e) {
      decoded.push(ctx.decoded);
      if (!(e instanceof InstructionFailure)) throw e;
      logs.push(`Program ${programId} failed: ${instructionErrorText(e.error)}`);
      err = { InstructionError: [i, e.error] };
      break;
    }
  }
  const finalView = err ? feeView : view;
  const after = snapshot(finalView, keys);
  const balanceChanges = [];
  const tokenBalanceChanges = [];
  keys.forEach((k, i) => {
    if (before[i].lamports !== after[i].lamports)
      balanceChanges.push({
        account: k,
        preLamports: before[i].lamports.toString(),
        postLamports: after[i].lamports.toString(),
      });
    const t = after[i].token ?? before[i].token;
    const pre = before[i].token?.amount ?? 0n;
    const post = after[i].token?.amount ?? 0n;
    if (t && pre !== post)
      tokenBalanceChanges.push({
        account: k,
        mint: t.mint,
        owner: t.owner,
        pre: pre.toString(),
        post: post.toString(),
      });
  });
  return {
    err,
    logs,
    fee,
    decoded,
    transfers: err ? [] : transfers,
    balanceChanges,
    tokenBalanceChanges,
    view: finalView,
  };
}

//! Accounts every fresh ledger holds: the programs it serves, as executable accounts.
export function genesisAccounts(accounts) {
  const program = (owner) => ({ lamports: 1n, data: new Uint8Array(0), owner, executable: true });
  accounts.set(SYSTEM_PROGRAM, program(NATIVE_LOADER));
  accounts.set(COMPUTE_BUDGET_PROGRAM, program(NATIVE_LOADER));
  for (const id of [TOKEN_PROGRAM, ATA_PROGRAM, DEPOSIT_ADDRESSES_PROGRAM, MINTER_PROGRAM, BRIDGE_PROGRAM])
    accounts.set(id, program(LOADER));
}
