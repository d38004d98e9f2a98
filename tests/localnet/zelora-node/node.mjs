// The Zelora stand-in's JSON-RPC methods over its ledger, validator set and cross-chain checks.
// createZeloraNode(options) gives {methods, faults, onControl, state} for lib/rpc-server.mjs; the
// cross-chain submissions are in cross-chain.mjs, the parameter readers in params.mjs.
import { randomBytes } from 'node:crypto';
import { RpcError, defaultFaults, invalidParams } from '../lib/rpc-server.mjs';
import { transactionErrorText } from '../lib/tx-errors.mjs';
import { zstdRawFrame } from '../lib/zstd-raw.mjs';
import { Accounts, Clock, FINALIZED_AFTER_SLOTS, execute, genesisAccounts } from './chain.mjs';
import { CROSS_CHAIN_STATUSES, createCrossChain } from './cross-chain.mjs';
import { TOKEN_PROGRAM, pda } from './keys.mjs';
import {
  MINT_SIZE,
  TOKEN_ACCOUNT_SIZE,
  WITHDRAWAL_REQUEST_KIND,
  WITHDRAWAL_REQUEST_SIZE,
  keyAt,
  readWithdrawalRequest,
  tokenAmount,
} from './layouts.mjs';
import { U64_MAX, amountParam, configParam, decimal, keyParam, paramList } from './params.mjs';
import { rentExempt } from './programs.mjs';
import { ValidatorSet, withdrawMessage } from './validators.mjs';
import { WireError, b58decode, b58encode, b58fixed, decodeTransaction, firstBadSignature } from './wire.mjs';

export { CROSS_CHAIN_STATUSES };

const API_VERSION = '2.1.6';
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

export function createZeloraNode(rawOptions = {}) {
  const options = defaults(rawOptions);
  const sleep = options.sleep ?? ((ms) => new Promise((r) => setTimeout(r, ms)));
  const clock = new Clock({
    slotMs: options.slotMs,
    epochSecs: options.epochSecs,
    epoch: options.epoch,
    blockhashValidSlots: options.blockhashValidSlots,
    now: options.now,
  });
  const accounts = new Accounts();
  genesisAccounts(accounts);
  for (const { key, lamports } of options.fund) {
    accounts.set(key, {
      lamports: (accounts.get(key)?.lamports ?? 0n) + BigInt(lamports),
      data: new Uint8Array(0),
      owner: '11111111111111111111111111111111',
      executable: false,
    });
  }
  const validators = new ValidatorSet(options.validatorSeed, options.validators);
  const statuses = new Map(); // signature -> {slot, err}
  const transactions = new Map(); // signature -> record
  const withdrawalSignatures = new Map(); // request key -> signatures
  let transactionCount = 0;
  const faults = options.faults ?? zeloraFaults();
  const config = { bankProgram: options.bankProgram, minterAuthority: options.minterAuthority };
  const crossChain = createCrossChain({ options, faults, accounts, clock, sleep, internalTransaction });

  const context = () => ({ slot: clock.slot(), apiVersion: API_VERSION });
  const envelope = (value) => ({ context: context(), value });
  const checkMinContextSlot = (cfg) => {
    if (
      cfg.minContextSlot !== undefined &&
      cfg.minContextSlot !== null &&
      BigInt(cfg.minContextSlot) > BigInt(clock.slot())
    ) {
      throw new RpcError(MIN_CONTEXT_SLOT_NOT_REACHED, 'Minimum context slot has not been reached', {
        contextSlot: clock.slot(),
      });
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
    const record = {
      kind: 'transaction',
      signature,
      origin: kind,
      signers: [],
      feePayer: null,
      instructions: [],
      err: null,
      slot: clock.slot(),
      landed: true,
      ...fields,
    };
    storeTransaction(signature, record);
    return { signature, record };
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
      instructions: tx.message.instructions.map((ix) => ({
        programId: keys[ix.programIdIndex],
        accounts: ix.accounts.map((i) => keys[i]),
        data: Buffer.from(ix.data).toString('base64'),
      })),
      skipPreflight: cfg.skipPreflight === true,
    };
    const reject = (reason, error) => {
      ctx.record({ ...base, kind: 'rejected', reason, time: new Date().toISOString() });
      throw error;
    };
    const bad = firstBadSignature(tx);
    if (bad >= 0)
      reject(
        `signature ${bad} does not verify`,
        new RpcError(SIGNATURE_VERIFICATION_FAILURE, 'Transaction signature verification failure'),
      );
    if (statuses.has(signature)) reject('already processed', preflightError('AlreadyProcessed', []));
    if (faults.blockhashNotFound > 0) {
      faults.blockhashNotFound -= 1;
      reject('blockhashNotFound fault', preflightError('BlockhashNotFound', []));
    }
    if (!clock.isBlockhashValid(base.recentBlockhash))
      reject('blockhash expired or unknown', preflightError('BlockhashNotFound', []));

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
      if (
        typeof slice !== 'object' ||
        !Number.isSafeInteger(slice.offset) ||
        !Number.isSafeInteger(slice.length) ||
        slice.offset < 0 ||
        slice.length < 0
      ) {
        throw invalidParams('dataSlice must be {"offset":N,"length":N}');
      }
      data = data.subarray(Math.min(slice.offset, data.length), Math.min(slice.offset + slice.length, data.length));
    }
    const encoding = cfg.encoding ?? 'base58';
    let encoded;
    if (encoding === 'base58' || encoding === 'binary') {
      if (data.length > 128)
        throw invalidParams('Encoded binary (base 58) data should be less than 128 bytes, please use Base64 encoding.');
      encoded = encoding === 'binary' ? b58encode(data) : [b58encode(data), 'base58'];
    } else if (encoding === 'base64' || encoding === 'jsonParsed')
      encoded = [Buffer.from(data).toString('base64'), 'base64'];
    else if (encoding === 'base64+zstd') encoded = [zstdRawFrame(data).toString('base64'), 'base64+zstd'];
    else throw invalidParams(`unknown encoding ${JSON.stringify(encoding)}`);
    return {
      lamports: a.lamports,
      data: encoded,
      owner: a.owner,
      executable: a.executable,
      rentEpoch: RENT_EPOCH_EXEMPT,
      space: a.data.length,
    };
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
      if (!a || a.owner !== TOKEN_PROGRAM || a.data.length !== TOKEN_ACCOUNT_SIZE)
        throw invalidParams('Invalid param: could not find account');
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
      if (!Array.isArray(list) || list.some((s) => typeof s !== 'string'))
        throw invalidParams('expected a list of signature texts');
      if (list.length > MAX_SIGNATURE_QUERY)
        throw invalidParams(`Too many inputs provided; max ${MAX_SIGNATURE_QUERY}`);
      const reply = envelope(list.map(statusJson));
      clock.endSlot();
      return reply;
    },
    sendTransaction,
    requestAirdrop: (params, ctx) => {
      paramList(params, 2, 3);
      const key = keyParam(params[0]);
      const lamports = amountParam(params[1], 'lamports');
      if (lamports > options.airdropMaxLamports)
        throw new RpcError(
          -32602,
          `airdrop of ${lamports} lamports is above this node's limit of ${options.airdropMaxLamports}`,
        );
      const a = accounts.get(key) ?? {
        lamports: 0n,
        data: new Uint8Array(0),
        owner: '11111111111111111111111111111111',
        executable: false,
      };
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

    submitCrossChainDeposit: async (params, ctx) => envelope(await crossChain.deposit(params, ctx)),
    submitCrossChainCompleteWithdrawal: async (params, ctx) =>
      envelope(await crossChain.completeWithdrawal(params, ctx)),
    getCrossChainWithdrawalSignatures: (params) => {
      paramList(params, 2);
      const request = keyParam(params[0], 'withdrawal request');
      epochParam(params[1]); // the validator set is the same in every epoch; the epoch is only checked
      const a = accounts.get(request);
      if (!a || a.data.length !== WITHDRAWAL_REQUEST_SIZE || a.data[0] !== WITHDRAWAL_REQUEST_KIND)
        throw invalidParams(`no withdrawal request at ${request}`);
      const [, bump] = pda.withdrawalSignatures(request);
      if (takeSignatureQuery()) return envelope({ bls_pubkeys: [], bls_signatures: [], bump });
      if (!withdrawalSignatures.has(request)) {
        const r = readWithdrawalRequest(a.data);
        withdrawalSignatures.set(request, validators.sign(withdrawMessage(r.amountAfterFee, request, r.sequence)));
      }
      return envelope({
        bls_pubkeys: validators.publicKeys.map(b58encode),
        bls_signatures: withdrawalSignatures.get(request).map(b58encode),
        bump,
      });
    },
    getBlsMerkleRootSignatures: (params) => {
      paramList(params, 1);
      const epoch = epochParam(params[0]);
      const root = validators.tree(epoch).root;
      const [, bump] = pda.merkleRootSignatures(epoch);
      const value = {
        merkle_root: b58encode(root),
        epoch,
        bls_pubkeys: validators.publicKeys.map(b58encode),
        bls_signatures: [],
        bump,
      };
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

  function onControl(body) {
    for (const [key, v] of Object.entries(body)) {
      const count = Number.isSafeInteger(v) && v >= 0;
      switch (key) {
        case 'crossChainStatus':
          if (v !== null && !CROSS_CHAIN_STATUSES.includes(v))
            throw new Error(`crossChainStatus must be null or one of ${CROSS_CHAIN_STATUSES.join(', ')}`);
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
