// The Zelora stand-in's JSON-RPC methods over the ledger of chain.mjs, its validator set and the
// cross-chain methods of cross-chain.mjs. createZeloraNode(options) gives {methods, faults,
// onControl, state} for lib/rpc-server.mjs; the parameter readers are in params.mjs.
import { RpcError, defaultFaults, invalidParams, takeFault } from '../lib/rpc-server.mjs';
import { accountJson, readAccountConfig } from '../lib/account-json.mjs';
import { ZeloraChain } from './chain.mjs';
import { CROSS_CHAIN_STATUSES, createCrossChain } from './cross-chain.mjs';
import { DEFAULT_BANK_PROGRAM, TOKEN_PROGRAM } from './keys.mjs';
import { MINT_SIZE, TOKEN_ACCOUNT_SIZE, keyAt, tokenAmount } from './layouts.mjs';
import { amountParam, configParam, keyParam, paramList } from './params.mjs';
import { rentExempt } from './programs.mjs';
import { ValidatorSet } from './validators.mjs';
import { WireError, b58decode, b58encode } from './wire.mjs';

export { CROSS_CHAIN_STATUSES };

const API_VERSION = '2.1.6';
const MAX_SIGNATURE_QUERY = 256;

const NODE_UNHEALTHY = -32005;
const MIN_CONTEXT_SLOT_NOT_REACHED = -32016;

function defaults(options) {
  return {
    slotMs: 400,
    epochSecs: 0,
    epoch: 0,
    blockhashValidSlots: 150,
    validators: 4,
    validatorSeed: 'zelora-localnet',
    bankProgram: DEFAULT_BANK_PROGRAM,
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
  const chain = new ZeloraChain({
    clock: {
      slotMs: options.slotMs,
      epochSecs: options.epochSecs,
      epoch: options.epoch,
      blockhashValidSlots: options.blockhashValidSlots,
      now: options.now,
    },
    fund: options.fund,
    config: { bankProgram: options.bankProgram, minterAuthority: options.minterAuthority },
  });
  const { accounts, clock } = chain;
  const validators = new ValidatorSet(options.validatorSeed, options.validators);
  const faults = options.faults ?? zeloraFaults();
  const crossChain = createCrossChain({ options, faults, chain, validators, sleep });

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
    return chain.send(bytes, {
      skipPreflight: cfg.skipPreflight === true,
      blockhashNotFound: () => takeFault(faults, 'blockhashNotFound'),
      record: ctx.record,
    });
  }

  const methods = {
    getHealth: () => {
      if (!faults.healthy) throw new RpcError(NODE_UNHEALTHY, 'Node is unhealthy', {});
      return 'ok';
    },
    getVersion: () => ({ 'solana-core': API_VERSION, 'feature-set': 0 }),
    getSlot: () => clock.slot(),
    getBlockHeight: () => clock.slot(),
    getTransactionCount: () => chain.transactionCount,
    getEpochInfo: (params) => {
      checkMinContextSlot(configParam(params?.[0]));
      return clock.epochInfo(chain.transactionCount);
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
      const read = readAccountConfig(cfg);
      if (takeFault(faults, 'failAccountReads')) {
        throw new RpcError(-32603, 'Internal error: account storage is unavailable (failAccountReads fault)');
      }
      const a = accounts.get(key);
      return envelope(a ? accountJson(a, read, b58encode) : null);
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
      const reply = envelope(list.map((s) => chain.status(s)));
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
      return chain.airdrop(key, lamports, ctx.record);
    },
    localnetGetTransaction: (params) => {
      paramList(params, 1);
      return chain.transaction(params[0]);
    },

    // ---- cross-chain ----

    submitCrossChainDeposit: async (params, ctx) => envelope(await crossChain.deposit(params, ctx)),
    submitCrossChainCompleteWithdrawal: async (params, ctx) =>
      envelope(await crossChain.completeWithdrawal(params, ctx)),
    getCrossChainWithdrawalSignatures: (params) => envelope(crossChain.withdrawalSignatures(params)),
    getBlsMerkleRootSignatures: (params) => envelope(crossChain.merkleRootSignatures(params)),
    getBlsMerkleProof: (params) => envelope(crossChain.merkleProof(params)),
  };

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

  return { methods, faults, onControl, state: { accounts, clock, validators, config: chain.config } };
}
