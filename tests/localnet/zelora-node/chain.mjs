// The stand-in's ledger: accounts, the slot and epoch clock, recent blockhashes, signature statuses
// and the execution of decoded transactions. ZeloraChain holds them together: the node hands it the
// wire bytes of a transaction and reads back statuses and records.
import { randomBytes } from 'node:crypto';
import { sha256 } from '@noble/hashes/sha2.js';
import { u64le } from '../lib/bytes.mjs';
import { RpcError, invalidParams } from '../lib/rpc-server.mjs';
import { instructionErrorText, transactionErrorText } from '../lib/tx-errors.mjs';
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
import { bridge, depositAddresses, minter } from './bridge-programs.mjs';
import { COMPUTE_BUDGET_PROGRAM, associatedTokenAccount, computeBudget, system } from './programs.mjs';
import { b58encode, decodeTransaction, firstBadSignature, isSigner, isWritable } from './wire.mjs';

const LAMPORTS_PER_SIGNATURE = 5000n;
const FINALIZED_AFTER_SLOTS = 32;
const LOADER = 'BPFLoaderUpgradeab1e11111111111111111111111';
const NATIVE_LOADER = 'NativeLoader1111111111111111111111111111111';

// The programs the ledger serves, by id.
const PROGRAMS = new Map([
  [SYSTEM_PROGRAM, system],
  [COMPUTE_BUDGET_PROGRAM, computeBudget],
  [ATA_PROGRAM, associatedTokenAccount],
  [DEPOSIT_ADDRESSES_PROGRAM, depositAddresses],
  [MINTER_PROGRAM, minter],
  [BRIDGE_PROGRAM, bridge],
]);

const PREFLIGHT_FAILURE = -32002;
const SIGNATURE_VERIFICATION_FAILURE = -32003;

const cloneAccount = (a) => ({
  lamports: a.lamports,
  data: Uint8Array.from(a.data),
  owner: a.owner,
  executable: a.executable,
});

//! Accounts with copy-on-read views for atomic execution.
class Accounts {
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
function execute(accounts, tx, env) {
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

// Accounts every fresh ledger holds: the programs it serves, as executable accounts.
function genesisAccounts(accounts) {
  const program = (owner) => ({ lamports: 1n, data: new Uint8Array(0), owner, executable: true });
  accounts.set(SYSTEM_PROGRAM, program(NATIVE_LOADER));
  accounts.set(COMPUTE_BUDGET_PROGRAM, program(NATIVE_LOADER));
  for (const id of [TOKEN_PROGRAM, ATA_PROGRAM, DEPOSIT_ADDRESSES_PROGRAM, MINTER_PROGRAM, BRIDGE_PROGRAM])
    accounts.set(id, program(LOADER));
}

function preflightError(err, logs, unitsConsumed = 0) {
  return new RpcError(PREFLIGHT_FAILURE, `Transaction simulation failed: ${transactionErrorText(err)}`, {
    err,
    logs,
    accounts: null,
    unitsConsumed,
    returnData: null,
    innerInstructions: null,
    replacementBlockhash: null,
  });
}

//! The ledger of the node: the accounts (the genesis programs, then `fund`: [{key, lamports}]
//! credited to system accounts), the clock of `clock` (Clock's options), the bridge's `config`
//! ({bankProgram, minterAuthority}), and the status and record of every transaction that landed.
export class ZeloraChain {
  constructor({ clock, fund, config }) {
    this.clock = new Clock(clock);
    this.accounts = new Accounts();
    genesisAccounts(this.accounts);
    for (const { key, lamports } of fund) {
      this.accounts.set(key, {
        lamports: (this.accounts.get(key)?.lamports ?? 0n) + BigInt(lamports),
        data: new Uint8Array(0),
        owner: SYSTEM_PROGRAM,
        executable: false,
      });
    }
    this.config = config;
    this.statuses = new Map(); // signature -> {slot, err}
    this.transactions = new Map(); // signature -> record
    this.transactionCount = 0;
  }

  store(signature, record) {
    this.transactions.set(signature, record);
    this.statuses.set(signature, { slot: record.slot, err: record.err });
    this.transactionCount += 1;
  }

  //! A node-made transaction (airdrop, cross-chain mint), stored like an executed one; returns
  //! {signature, record}.
  internalTransaction(kind, fields) {
    const signature = b58encode(randomBytes(64));
    const record = {
      kind: 'transaction',
      signature,
      origin: kind,
      signers: [],
      feePayer: null,
      instructions: [],
      err: null,
      slot: this.clock.slot(),
      landed: true,
      ...fields,
    };
    this.store(signature, record);
    return { signature, record };
  }

  //! Decodes, checks and executes the wire bytes of a transaction; returns its signature once it
  //! landed, else throws the RpcError of the refusal. Every outcome goes to `record` (the node's
  //! record). `blockhashNotFound()` takes one BlockhashNotFound fault when one is armed.
  send(bytes, { skipPreflight, blockhashNotFound, record }) {
    let tx;
    try {
      tx = decodeTransaction(bytes);
    } catch (e) {
      record({ kind: 'rejected', reason: `undecodable: ${e.message}`, time: new Date().toISOString() });
      throw invalidParams(`invalid transaction: ${e.message}`);
    }
    const signature = b58encode(tx.signatures[0].bytes);
    const keys = tx.message.accountKeys.map(b58encode);
    const base = {
      kind: 'transaction',
      signature,
      signers: keys.slice(0, tx.message.header.numRequiredSignatures),
      feePayer: keys[0],
      recentBlockhash: b58encode(tx.message.recentBlockhash),
      instructions: tx.message.instructions.map((ix) => ({
        programId: keys[ix.programIdIndex],
        accounts: ix.accounts.map((i) => keys[i]),
        data: Buffer.from(ix.data).toString('base64'),
      })),
      skipPreflight,
    };
    const reject = (reason, error) => {
      record({ ...base, kind: 'rejected', reason, time: new Date().toISOString() });
      throw error;
    };
    const bad = firstBadSignature(tx);
    if (bad >= 0)
      reject(
        `signature ${bad} does not verify`,
        new RpcError(SIGNATURE_VERIFICATION_FAILURE, 'Transaction signature verification failure'),
      );
    if (this.statuses.has(signature)) reject('already processed', preflightError('AlreadyProcessed', []));
    if (blockhashNotFound()) reject('blockhashNotFound fault', preflightError('BlockhashNotFound', []));
    if (!this.clock.isBlockhashValid(base.recentBlockhash))
      reject('blockhash expired or unknown', preflightError('BlockhashNotFound', []));

    const slot = this.clock.slot();
    const result = execute(this.accounts, tx, { epoch: this.clock.epoch(), slot, config: this.config });
    const entry = {
      ...base,
      instructions: base.instructions.map((ix, i) => ({ ...ix, decoded: result.decoded[i] ?? null })),
      err: result.err,
      slot,
      fee: result.fee.toString(),
      logs: result.logs,
      transfers: result.transfers,
      balanceChanges: result.balanceChanges ?? [],
      tokenBalanceChanges: result.tokenBalanceChanges ?? [],
      time: new Date().toISOString(),
    };
    if (result.refused) reject(transactionErrorText(result.err), preflightError(result.err, []));
    if (result.err && !base.skipPreflight) {
      record({ ...entry, landed: false, preflight: 'failed' });
      throw preflightError(result.err, result.logs, 1000 * result.logs.length);
    }
    result.view.commit();
    record({ ...entry, landed: true });
    this.store(signature, { ...entry, landed: true });
    return signature;
  }

  //! Credits `lamports` to `key` (a system account when new) as a node-made transaction, which goes
  //! to `record`; returns its signature.
  airdrop(key, lamports, record) {
    const a = this.accounts.get(key) ?? {
      lamports: 0n,
      data: new Uint8Array(0),
      owner: SYSTEM_PROGRAM,
      executable: false,
    };
    const pre = a.lamports;
    a.lamports += lamports;
    this.accounts.set(key, a);
    const { signature, record: entry } = this.internalTransaction('airdrop', {
      transfers: [{ from: 'airdrop', to: key, lamports: lamports.toString() }],
      balanceChanges: [{ account: key, preLamports: pre.toString(), postLamports: a.lamports.toString() }],
      time: new Date().toISOString(),
    });
    record(entry);
    return signature;
  }

  //! The status of a signature as getSignatureStatuses answers it, or null.
  status(signature) {
    const s = this.statuses.get(signature);
    if (!s) return null;
    const age = this.clock.slot() - s.slot;
    const finalized = age >= FINALIZED_AFTER_SLOTS;
    return {
      slot: s.slot,
      confirmations: finalized ? null : Math.max(1, age),
      status: s.err === null ? { Ok: null } : { Err: s.err },
      err: s.err,
      confirmationStatus: finalized ? 'finalized' : 'confirmed',
    };
  }

  //! The record of a landed transaction with its confirmation status, or null.
  transaction(signature) {
    const t = this.transactions.get(signature);
    return t ? { ...t, confirmationStatus: this.status(signature).confirmationStatus } : null;
  }
}
