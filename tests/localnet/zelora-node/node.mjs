// The Zelora stand-in's JSON-RPC methods over its ledger, validator set and cross-chain checks.
// createZeloraNode(options) gives {methods, faults, onControl, state} for lib/rpc-server.mjs.
import { randomBytes } from 'node:crypto';
import { sha256 } from '@noble/hashes/sha2.js';
import { RpcError, defaultFaults, invalidParams } from '../lib/rpc-server.mjs';
import { transactionErrorText } from '../lib/tx-errors.mjs';
import { zstdRawFrame } from '../lib/zstd-raw.mjs';
import { Accounts, Clock, FINALIZED_AFTER_SLOTS, execute, genesisAccounts } from './chain.mjs';
import { SOLANA_CHAIN_ID, TOKEN_PROGRAM, pda } from './keys.mjs';
import {
  DEPOSIT_ADDRESSES_KIND, DEPOSIT_ADDRESSES_SIZE, MINT_SIZE, TOKEN_ACCOUNT_SIZE, UNIFIED_MAP_KIND, WHITELIST_KIND,
  WITHDRAWAL_COMPLETED, WITHDRAWAL_REQUEST_KIND, WITHDRAWAL_REQUEST_SIZE, keyAt, readWithdrawalRequest, tokenAmount,
  unifiedMapMint, whitelistBounds,
} from './layouts.mjs';
import { burnFrom, mintTo, rentExempt } from './programs.mjs';
import { confirmedSolanaTransaction, depositProblem, withdrawalProblem } from './solana-check.mjs';
import { ValidatorSet, withdrawMessage } from './validators.mjs';
import { WireError, b58decode, b58encode, b58fixed, decodeTransaction, firstBadSignature } from './wire.mjs';

const API_VERSION = '2.1.6';
export const CROSS_CHAIN_STATUSES = ['Submitted', 'ValidationFailed', 'Duplicate', 'InvalidFormat', 'InternalError', 'CantProcess'];
const U64_MAX = (1n << 64n) - 1n;
const RENT_EPOCH_EXEMPT = U64_MAX;
const MAX_SIGNATURE_QUERY = 256;

const NODE_UNHEALTHY = -32005;
const PREFLIGHT_FAILURE = -32002;
const SIGNATURE_VERIFICATION_FAILURE = -32003;
const MIN_CONTEXT_SLOT_NOT_REACHED = -32016;

function defaults(options) {
  return {
    slotMs: 400,
    epochSecs: 0,
    epoch: 0,
    blockhashValidSlots: 150,
    validators: 4,
    validatorSeed: 'zelora-localnet',
    bankProgram: 'A7QUhmahHkSqQxEA7vDxaBYJVxjpZsj3dvRMyjbyt3s9',
    minterAuthority: null,
    solanaUrl: null,
    airdropMaxLamports: 1000n * 1_000_000_000n,
    confirmWaitMs: 5000,
    fund: [],
    ...Object.fromEntries(Object.entries(options).filter(([, v]) => v !== undefined)),
  };
}

//! Faults of this node: the common ones and the Zelora-only crossChainStatus and signaturesAfterQueries.
export function zeloraFaults(base = defaultFaults(), { crossChainStatus = null, signaturesAfterQueries = 0 } = {}) {
  return Object.assign(base, { crossChainStatus, signaturesAfterQueries });
}

// ---- parameter readers ----

function paramList(params, min, max = min) {
  if (!Array.isArray(params) || params.length < min || params.length > max) {
    throw invalidParams(`expected ${min === max ? min : `${min} to ${max}`} parameters`);
  }
  return params;
}
function keyParam(v, what = 'key') {
  try {
    return b58encode(b58fixed(v, 32, what));
  } catch {
    throw invalidParams(`${what} is not a base58 key: ${JSON.stringify(v)}`);
  }
}
function configParam(v) {
  if (v === undefined || v === null) return {};
  if (typeof v !== 'object' || Array.isArray(v)) throw invalidParams('the configuration must be an object');
  return v;
}
function decimal(text, max) {
  if (typeof text !== 'string' || !/^[0-9]{1,78}$/.test(text)) return null;
  const v = BigInt(text);
  return v <= max ? v : null;
}
function amountParam(v, what) {
  const n = typeof v === 'bigint' ? v : Number.isSafeInteger(v) ? BigInt(v) : null;
  if (n === null || n < 0n || n > U64_MAX) throw invalidParams(`${what} must be an unsigned 64-bit integer`);
  return n;
}

export function createZeloraNode(rawOptions = {}) {
  const options = defaults(rawOptions);
  const sleep = options.sleep ?? ((ms) => new Promise((r) => setTimeout(r, ms)));
  const clock = new Clock({ slotMs: options.slotMs, epochSecs: options.epochSecs, epoch: options.epoch, blockhashValidSlots: options.blockhashValidSlots, now: options.now });
  const accounts = new Accounts();
  genesisAccounts(accounts);
  for (const { key, lamports } of options.fund) {
    accounts.set(key, { lamports: (accounts.get(key)?.lamports ?? 0n) + BigInt(lamports), data: new Uint8Array(0), owner: '11111111111111111111111111111111', executable: false });
  }
  const validators = new ValidatorSet(options.validatorSeed, options.validators);
  const statuses = new Map(); // signature -> {slot, err}
  const transactions = new Map(); // signature -> record
  const deposits = new Map(); // Solana signature -> 'pending' | record
  const completions = new Map(); // Solana signature -> record
  const withdrawalSignatures = new Map(); // request key -> signatures
  let transactionCount = 0;
  const faults = options.faults ?? zeloraFaults();
  const config = { bankProgram: options.bankProgram, minterAuthority: options.minterAuthority };

  const context = () => ({ slot: clock.slot(), apiVersion: API_VERSION });
  const envelope = (value) => ({ context: context(), value });
  const checkMinContextSlot = (cfg) => {
    if (cfg.minContextSlot !== undefined && cfg.minContextSlot !== null && BigInt(cfg.minContextSlot) > BigInt(clock.slot())) {
      throw new RpcError(MIN_CONTEXT_SLOT_NOT_REACHED, 'Minimum context slot has not been reached', { contextSlot: clock.slot() });
    }
  };

  function storeTransaction(signature, record) {
    transactions.set(signature, record);
    statuses.set(signature, { slot: record.slot, err: record.err });
    transactionCount += 1;
  }

  // A node-made transaction (airdrop, cross-chain mint): recorded like an executed one.
  function internalTransaction(kind, fields) {
    const signature = b58encode(randomBytes(64));
    const record = { kind: 'transaction', signature, origin: kind, signers: [], feePayer: null, instructions: [], err: null, slot: clock.slot(), landed: true, ...fields };
    storeTransaction(signature, record);
    return { signature, record };
  }

  function preflightError(err, logs, unitsConsumed = 0) {
    return new RpcError(PREFLIGHT_FAILURE, `Transaction simulation failed: ${transactionErrorText(err)}`, {
      err, logs, accounts: null, unitsConsumed, returnData: null, innerInstructions: null, replacementBlockhash: null,
    });
  }

  // ---- standard methods ----

  // A slot ends after every send, landed or refused, when slots follow events.
  function sendTransaction(params, ctx) {
    try {
      return send(params, ctx);
    } finally {
      clock.endSlot();
    }
  }

  function send(params, ctx) {
    paramList(params, 1, 2);
    const cfg = configParam(params[1]);
    checkMinContextSlot(cfg);
    const encoding = cfg.encoding ?? 'base58';
    if (typeof params[0] !== 'string') throw invalidParams('the transaction must be a text');
    let bytes;
    try {
      if (encoding === 'base64') {
        if (!/^[A-Za-z0-9+/]*={0,2}$/.test(params[0]) || params[0].length % 4 !== 0) throw new WireError('not base64');
        bytes = Uint8Array.from(Buffer.from(params[0], 'base64'));
      } else if (encoding === 'base58') bytes = b58decode(params[0]);
      else throw invalidParams(`unsupported encoding: ${encoding}. Supported encodings: base58, base64`);
    } catch (e) {
      if (e instanceof RpcError) throw e;
      throw invalidParams(`invalid transaction: ${e.message}`);
    }
    let tx;
    try {
      tx = decodeTransaction(bytes);
    } catch (e) {
      ctx.record({ kind: 'rejected', reason: `undecodable: ${e.message}`, time: new Date().toISOString() });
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
      instructions: tx.message.instructions.map((ix) => ({ programId: keys[ix.programIdIndex], accounts: ix.accounts.map((i) => keys[i]), data: Buffer.from(ix.data).toString('base64') })),
      skipPreflight: cfg.skipPreflight === true,
    };
    const reject = (reason, error) => {
      ctx.record({ ...base, kind: 'rejected', reason, time: new Date().toISOString() });
      throw error;
    };
    const bad = firstBadSignature(tx);
    if (bad >= 0) reject(`signature ${bad} does not verify`, new RpcError(SIGNATURE_VERIFICATION_FAILURE, 'Transaction signature verification failure'));
    if (statuses.has(signature)) reject('already processed', preflightError('AlreadyProcessed', []));
    if (faults.blockhashNotFound > 0) {
      faults.blockhashNotFound -= 1;
      reject('blockhashNotFound fault', preflightError('BlockhashNotFound', []));
    }
    if (!clock.isBlockhashValid(base.recentBlockhash)) reject('blockhash expired or unknown', preflightError('BlockhashNotFound', []));

    const slot = clock.slot();
    const result = execute(accounts, tx, { epoch: clock.epoch(), slot, config });
    const record = {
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
      ctx.record({ ...record, landed: false, preflight: 'failed' });
      throw preflightError(result.err, result.logs, 1000 * result.logs.length);
    }
    result.view.commit();
    ctx.record({ ...record, landed: true });
    storeTransaction(signature, { ...record, landed: true });
    return signature;
  }

  function accountJson(key, a, cfg) {
    let data = a.data;
    const slice = cfg.dataSlice;
    if (slice !== undefined && slice !== null) {
      if (typeof slice !== 'object' || !Number.isSafeInteger(slice.offset) || !Number.isSafeInteger(slice.length) || slice.offset < 0 || slice.length < 0) {
        throw invalidParams('dataSlice must be {"offset":N,"length":N}');
      }
      data = data.subarray(Math.min(slice.offset, data.length), Math.min(slice.offset + slice.length, data.length));
    }
    const encoding = cfg.encoding ?? 'base58';
    let encoded;
    if (encoding === 'base58' || encoding === 'binary') {
      if (data.length > 128) throw invalidParams('Encoded binary (base 58) data should be less than 128 bytes, please use Base64 encoding.');
      encoded = encoding === 'binary' ? b58encode(data) : [b58encode(data), 'base58'];
    } else if (encoding === 'base64' || encoding === 'jsonParsed') encoded = [Buffer.from(data).toString('base64'), 'base64'];
    else if (encoding === 'base64+zstd') encoded = [zstdRawFrame(data).toString('base64'), 'base64+zstd'];
    else throw invalidParams(`unknown encoding ${JSON.stringify(encoding)}`);
    return { lamports: a.lamports, data: encoded, owner: a.owner, executable: a.executable, rentEpoch: RENT_EPOCH_EXEMPT, space: a.data.length };
  }

  function statusJson(signature) {
    const s = statuses.get(signature);
    if (!s) return null;
    const age = clock.slot() - s.slot;
    const finalized = age >= FINALIZED_AFTER_SLOTS;
    return {
      slot: s.slot,
      confirmations: finalized ? null : Math.max(1, age),
      status: s.err === null ? { Ok: null } : { Err: s.err },
      err: s.err,
      confirmationStatus: finalized ? 'finalized' : 'confirmed',
    };
  }

  const methods = {
    getHealth: () => {
      if (!faults.healthy) throw new RpcError(NODE_UNHEALTHY, 'Node is unhealthy', {});
      return 'ok';
    },
    getVersion: () => ({ 'solana-core': API_VERSION, 'feature-set': 0 }),
    getSlot: () => clock.slot(),
    getBlockHeight: () => clock.slot(),
    getTransactionCount: () => transactionCount,
    getEpochInfo: (params) => {
      checkMinContextSlot(configParam(params?.[0]));
      return clock.epochInfo(transactionCount);
    },
    getBalance: (params) => {
      paramList(params, 1, 2);
      const key = keyParam(params[0]);
      checkMinContextSlot(configParam(params[1]));
      return envelope(accounts.get(key)?.lamports ?? 0n);
    },
    getAccountInfo: (params) => {
      paramList(params, 1, 2);
      const key = keyParam(params[0]);
      const cfg = configParam(params[1]);
      checkMinContextSlot(cfg);
      if (faults.failAccountReads > 0) {
        faults.failAccountReads -= 1;
        throw new RpcError(-32603, 'Internal error: account storage is unavailable (failAccountReads fault)');
      }
      const a = accounts.get(key);
      return envelope(a ? accountJson(key, a, cfg) : null);
    },
    getMinimumBalanceForRentExemption: (params) => {
      paramList(params, 1, 2);
      if (!Number.isSafeInteger(params[0]) || params[0] < 0) throw invalidParams('the size must be a count of bytes');
      return rentExempt(params[0]);
    },
    getTokenAccountBalance: (params) => {
      paramList(params, 1, 2);
      const key = keyParam(params[0]);
      const a = accounts.get(key);
      if (!a || a.owner !== TOKEN_PROGRAM || a.data.length !== TOKEN_ACCOUNT_SIZE) throw invalidParams('Invalid param: could not find account');
      const mint = accounts.get(keyAt(a.data, 0));
      const decimals = mint?.data.length === MINT_SIZE ? mint.data[44] : 0;
      const amount = tokenAmount(a.data);
      const ui = Number(amount) / 10 ** decimals;
      return envelope({ amount: amount.toString(), decimals, uiAmount: ui, uiAmountString: String(ui) });
    },
    getLatestBlockhash: (params) => {
      checkMinContextSlot(configParam(params?.[0]));
      return envelope(clock.latestBlockhash());
    },
    isBlockhashValid: (params) => {
      paramList(params, 1, 2);
      if (typeof params[0] !== 'string') throw invalidParams('the blockhash must be a text');
      return envelope(clock.isBlockhashValid(params[0]));
    },
    getSignatureStatuses: (params) => {
      paramList(params, 1, 2);
      const list = params[0];
      if (!Array.isArray(list) || list.some((s) => typeof s !== 'string')) throw invalidParams('expected a list of signature texts');
      if (list.length > MAX_SIGNATURE_QUERY) throw invalidParams(`Too many inputs provided; max ${MAX_SIGNATURE_QUERY}`);
      const reply = envelope(list.map(statusJson));
      clock.endSlot();
      return reply;
    },
    sendTransaction,
    requestAirdrop: (params, ctx) => {
      paramList(params, 2, 3);
      const key = keyParam(params[0]);
      const lamports = amountParam(params[1], 'lamports');
      if (lamports > options.airdropMaxLamports) throw new RpcError(-32602, `airdrop of ${lamports} lamports is above this node's limit of ${options.airdropMaxLamports}`);
      const a = accounts.get(key) ?? { lamports: 0n, data: new Uint8Array(0), owner: '11111111111111111111111111111111', executable: false };
      const pre = a.lamports;
      a.lamports += lamports;
      accounts.set(key, a);
      const { signature, record } = internalTransaction('airdrop', {
        transfers: [{ from: 'airdrop', to: key, lamports: lamports.toString() }],
        balanceChanges: [{ account: key, preLamports: pre.toString(), postLamports: a.lamports.toString() }],
        time: new Date().toISOString(),
      });
      ctx.record(record);
      return signature;
    },
    localnetGetTransaction: (params) => {
      paramList(params, 1);
      const t = transactions.get(params[0]);
      return t ? { ...t, confirmationStatus: statusJson(params[0]).confirmationStatus } : null;
    },

    // ---- cross-chain ----

    submitCrossChainDeposit: async (params, ctx) => envelope(await crossChainDeposit(params, ctx)),
    submitCrossChainCompleteWithdrawal: async (params, ctx) => envelope(await crossChainCompleteWithdrawal(params, ctx)),
    getCrossChainWithdrawalSignatures: (params) => {
      paramList(params, 2);
      const request = keyParam(params[0], 'withdrawal request');
      epochParam(params[1]); // the validator set is the same in every epoch; the epoch is only checked
      const a = accounts.get(request);
      if (!a || a.data.length !== WITHDRAWAL_REQUEST_SIZE || a.data[0] !== WITHDRAWAL_REQUEST_KIND) throw invalidParams(`no withdrawal request at ${request}`);
      const [, bump] = pda.withdrawalSignatures(request);
      if (takeSignatureQuery()) return envelope({ bls_pubkeys: [], bls_signatures: [], bump });
      if (!withdrawalSignatures.has(request)) {
        const r = readWithdrawalRequest(a.data);
        withdrawalSignatures.set(request, validators.sign(withdrawMessage(r.amountAfterFee, request, r.sequence)));
      }
      return envelope({ bls_pubkeys: validators.publicKeys.map(b58encode), bls_signatures: withdrawalSignatures.get(request).map(b58encode), bump });
    },
    getBlsMerkleRootSignatures: (params) => {
      paramList(params, 1);
      const epoch = epochParam(params[0]);
      const root = validators.tree(epoch).root;
      const [, bump] = pda.merkleRootSignatures(epoch);
      const value = { merkle_root: b58encode(root), epoch, bls_pubkeys: validators.publicKeys.map(b58encode), bls_signatures: [], bump };
      if (!takeSignatureQuery()) value.bls_signatures = validators.signRoot(epoch).map(b58encode);
      return envelope(value);
    },
    getBlsMerkleProof: (params) => {
      paramList(params, 1, 2);
      let key;
      try {
        key = b58fixed(params[0], 64, 'BLS public key');
      } catch {
        throw invalidParams(`not a BLS public key: ${JSON.stringify(params[0])}`);
      }
      const epoch = params.length > 1 ? epochParam(params[1]) : clock.epoch();
      const index = validators.leafIndex(key);
      if (index < 0) throw invalidParams(`BLS public key ${params[0]} is not in the validator set of epoch ${epoch}`);
      return envelope({ leaf_index: index, proof_hashes: validators.tree(epoch).proof(index).map(b58encode), epoch });
    },
  };

  function epochParam(v) {
    const e = decimal(v, U64_MAX);
    if (e === null) throw invalidParams(`the epoch must be a decimal text, not ${JSON.stringify(v)}`);
    const current = clock.epoch();
    if (e > BigInt(current)) throw invalidParams(`epoch ${e} has not started; the current epoch is ${current}`);
    return Number(e);
  }

  function takeSignatureQuery() {
    if (faults.signaturesAfterQueries > 0) {
      faults.signaturesAfterQueries -= 1;
      return true;
    }
    return false;
  }

  // Common reading of the submissions: chain id, Solana signature, user key; a status when they are bad.
  function submissionHead(params) {
    if (!Array.isArray(params) || params.length !== 5 || params.some((p) => typeof p !== 'string')) {
      throw invalidParams('expected five texts: chain id, signature, user, and two more');
    }
    const chain = decimal(params[0], 0xffffffffn);
    if (chain === null) return { status: 'InvalidFormat', reason: `chain id ${JSON.stringify(params[0])} is not a u32 decimal` };
    if (chain !== BigInt(SOLANA_CHAIN_ID)) return { status: 'CantProcess', reason: `chain ${chain} is not served; only ${SOLANA_CHAIN_ID}` };
    try {
      b58fixed(params[1], 64, 'signature');
    } catch {
      return { status: 'InvalidFormat', reason: 'the Solana signature is not a base58 signature' };
    }
    try {
      b58fixed(params[2], 32, 'user');
    } catch {
      return { status: 'InvalidFormat', reason: 'the user is not a base58 key' };
    }
    return { signature: params[1], user: params[2] };
  }

  function crossChainRecord(ctx, method, fields) {
    ctx.record({ kind: 'crossChain', method, ...fields, slot: clock.slot(), time: new Date().toISOString() });
    return fields.status;
  }

  async function crossChainDeposit(params, ctx) {
    const method = 'submitCrossChainDeposit';
    const head = submissionHead(params);
    if (head.status) return crossChainRecord(ctx, method, head);
    const { signature, user } = head;
    const originMint = params[3];
    const amount = decimal(params[4], (1n << 256n) - 1n);
    const base = { signature, user, originMint, amount: params[4] };
    if (amount === null) return crossChainRecord(ctx, method, { ...base, status: 'InvalidFormat', reason: 'the amount is not a u256 decimal' });
    if (faults.crossChainStatus) return crossChainRecord(ctx, method, { ...base, status: faults.crossChainStatus, reason: 'crossChainStatus fault' });
    if (deposits.has(signature)) return crossChainRecord(ctx, method, { ...base, status: 'Duplicate', reason: 'this Solana transaction was submitted before' });

    const hash = sha256(new TextEncoder().encode(originMint));
    const [mapKey] = pda.unifiedMintMap(SOLANA_CHAIN_ID, hash);
    const map = accounts.get(mapKey);
    if (!map || map.data[0] !== UNIFIED_MAP_KIND) return crossChainRecord(ctx, method, { ...base, status: 'CantProcess', reason: `no unified mint map for ${originMint}` });
    const mint = unifiedMapMint(map.data);
    const whitelist = accounts.get(pda.whitelistedDepositMint(mint)[0]);
    if (!whitelist || whitelist.data[0] !== WHITELIST_KIND) return crossChainRecord(ctx, method, { ...base, mint, status: 'CantProcess', reason: `mint ${mint} is not whitelisted for deposits` });
    const { min, max } = whitelistBounds(whitelist.data);
    if (amount < min || amount > max || amount > U64_MAX) {
      return crossChainRecord(ctx, method, { ...base, mint, status: 'ValidationFailed', reason: `amount outside the whitelisted range ${min}..${max}` });
    }
    const da = accounts.get(pda.depositAddresses(user)[0]);
    if (!da || da.data.length !== DEPOSIT_ADDRESSES_SIZE || da.data[0] !== DEPOSIT_ADDRESSES_KIND) {
      return crossChainRecord(ctx, method, { ...base, mint, status: 'ValidationFailed', reason: 'the user has no deposit-addresses account' });
    }
    const depositAddress = keyAt(da.data, 72);
    if (!options.solanaUrl) return crossChainRecord(ctx, method, { ...base, mint, depositAddress, status: 'InternalError', reason: 'no --solana-url to check the deposit against' });

    deposits.set(signature, 'pending');
    let found;
    try {
      found = await confirmedSolanaTransaction(options.solanaUrl, signature, { waitMs: options.confirmWaitMs, sleep });
    } catch (error) {
      deposits.delete(signature);
      return crossChainRecord(ctx, method, { ...base, mint, depositAddress, status: 'InternalError', reason: `Solana node: ${error.message}` });
    }
    const problem = depositProblem(found.tx, depositAddress, amount);
    if (problem) {
      deposits.delete(signature);
      return crossChainRecord(ctx, method, { ...base, mint, depositAddress, status: 'ValidationFailed', reason: problem });
    }
    const view = accounts.view();
    const minted = mintTo(view, mint, user, amount);
    view.commit();
    const { signature: mintSignature, record } = internalTransaction('crossChainDeposit', {
      tokenBalanceChanges: [{ account: minted.account, mint, owner: user, pre: minted.pre.toString(), post: minted.post.toString() }],
      solanaSignature: signature,
      time: new Date().toISOString(),
    });
    ctx.record(record);
    deposits.set(signature, { user, amount, mint });
    return crossChainRecord(ctx, method, { ...base, mint, depositAddress, tokenAccount: minted.account, zeloraSignature: mintSignature, status: 'Submitted' });
  }

  async function crossChainCompleteWithdrawal(params, ctx) {
    const method = 'submitCrossChainCompleteWithdrawal';
    const head = submissionHead(params);
    if (head.status) return crossChainRecord(ctx, method, head);
    const { signature, user } = head;
    const nonceText = params[3];
    const mintText = params[4];
    let nonce = new TextEncoder().encode(nonceText);
    if (nonce.length !== 32 && /^[0-9a-f]{64}$/.test(nonceText)) nonce = Uint8Array.from(Buffer.from(nonceText, 'hex'));
    const base = { signature, user, nonce: Buffer.from(nonce).toString('hex'), mint: mintText };
    if (nonce.length !== 32) return crossChainRecord(ctx, method, { ...base, status: 'InvalidFormat', reason: 'the nonce is not 32 bytes' });
    if (faults.crossChainStatus) return crossChainRecord(ctx, method, { ...base, status: faults.crossChainStatus, reason: 'crossChainStatus fault' });
    const [request] = pda.withdrawalRequest(user, nonce);
    base.request = request;
    const a = accounts.get(request);
    if (!a || a.data.length !== WITHDRAWAL_REQUEST_SIZE || a.data[0] !== WITHDRAWAL_REQUEST_KIND) {
      return crossChainRecord(ctx, method, { ...base, status: 'ValidationFailed', reason: 'no withdrawal request for this user and nonce' });
    }
    const r = readWithdrawalRequest(a.data);
    if (completions.has(signature) || r.status === WITHDRAWAL_COMPLETED) return crossChainRecord(ctx, method, { ...base, status: 'Duplicate', reason: 'the withdrawal is already completed' });
    if (r.originText !== mintText) return crossChainRecord(ctx, method, { ...base, status: 'ValidationFailed', reason: `the request is for ${r.originText}, not ${mintText}` });
    if (!options.solanaUrl) return crossChainRecord(ctx, method, { ...base, status: 'InternalError', reason: 'no --solana-url to check the withdrawal against' });
    completions.set(signature, 'pending');
    let found;
    try {
      found = await confirmedSolanaTransaction(options.solanaUrl, signature, { waitMs: options.confirmWaitMs, sleep });
    } catch (error) {
      completions.delete(signature);
      return crossChainRecord(ctx, method, { ...base, status: 'InternalError', reason: `Solana node: ${error.message}` });
    }
    const problem = withdrawalProblem(found.tx, { bankProgram: options.bankProgram, request, destination: r.destination, mint: r.originText, amount: r.amountAfterFee });
    if (problem) {
      completions.delete(signature);
      return crossChainRecord(ctx, method, { ...base, status: 'ValidationFailed', reason: problem });
    }
    const current = accounts.get(request);
    current.data[8] = WITHDRAWAL_COMPLETED;
    accounts.set(request, current);
    const view = accounts.view();
    const burnt = burnFrom(view, r.mint, r.escrow, r.amount);
    view.commit();
    completions.set(signature, { request });
    return crossChainRecord(ctx, method, { ...base, burnt: burnt.toString(), status: 'Submitted' });
  }

  function onControl(body) {
    for (const [key, v] of Object.entries(body)) {
      const count = Number.isSafeInteger(v) && v >= 0;
      switch (key) {
        case 'crossChainStatus':
          if (v !== null && !CROSS_CHAIN_STATUSES.includes(v)) throw new Error(`crossChainStatus must be null or one of ${CROSS_CHAIN_STATUSES.join(', ')}`);
          faults.crossChainStatus = v;
          break;
        case 'signaturesAfterQueries':
          if (!count) throw new Error('signaturesAfterQueries must be a count');
          faults.signaturesAfterQueries = v;
          break;
        case 'epochStep':
          if (!count) throw new Error('epochStep must be a count');
          clock.stepEpoch(v);
          break;
        case 'setEpoch':
          if (!count) throw new Error('setEpoch must be a count');
          clock.setEpoch(v);
          break;
        case 'holdSlots':
          if (typeof v !== 'boolean') throw new Error('holdSlots must be true or false');
          clock.held = v;
          break;
        case 'advanceSlots':
          if (!count) throw new Error('advanceSlots must be a count');
          clock.advanceSlots(v);
          break;
        default:
          throw new Error(`unknown control member: ${key}`);
      }
    }
  }

  return { methods, faults, onControl, state: { accounts, clock, validators, config } };
}
