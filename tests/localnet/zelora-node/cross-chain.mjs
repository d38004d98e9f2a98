// The cross-chain methods of the Zelora stand-in: a deposit made on Solana is checked against the
// Solana stand-in and minted; a withdrawal paid out on Solana is checked and completed; the
// validator set signs withdrawals and merkle roots and proves its keys. createCrossChain(node) gives
// {deposit, completeWithdrawal}, each `(params, ctx) => status`, and {withdrawalSignatures,
// merkleRootSignatures, merkleProof}, each `(params) => value`.
import { sha256 } from '@noble/hashes/sha2.js';
import { invalidParams } from '../lib/rpc-server.mjs';
import { redactUrls } from '../lib/url.mjs';
import { SOLANA_CHAIN_ID, pda } from './keys.mjs';
import {
  DEPOSIT_ADDRESSES_KIND,
  DEPOSIT_ADDRESSES_SIZE,
  UNIFIED_MAP_KIND,
  WHITELIST_KIND,
  WITHDRAWAL_COMPLETED,
  WITHDRAWAL_REQUEST_KIND,
  WITHDRAWAL_REQUEST_SIZE,
  keyAt,
  readWithdrawalRequest,
  unifiedMapMint,
  whitelistBounds,
} from './layouts.mjs';
import { U64_MAX, decimal, keyParam, paramList } from './params.mjs';
import { burnFrom, mintTo } from './bridge-programs.mjs';
import { confirmedSolanaTransaction, depositProblem, withdrawalProblem } from './solana-check.mjs';
import { withdrawMessage } from './validators.mjs';
import { b58encode, b58fixed } from './wire.mjs';

export const CROSS_CHAIN_STATUSES = [
  'Submitted',
  'ValidationFailed',
  'Duplicate',
  'InvalidFormat',
  'InternalError',
  'CantProcess',
];

//! The cross-chain methods over the node's `options` (solanaUrl, bankProgram, confirmWaitMs),
//! `faults`, `chain` (a ZeloraChain), `validators` (a ValidatorSet) and `sleep`.
export function createCrossChain({ options, faults, chain, validators, sleep }) {
  const { accounts, clock } = chain;
  const deposits = new Map(); // Solana signature -> 'pending' | record
  const completions = new Map(); // Solana signature -> record
  const signedWithdrawals = new Map(); // request key -> signatures

  // Common reading of the submissions: chain id, Solana signature, user key; a status when they are bad.
  function submissionHead(params) {
    if (!Array.isArray(params) || params.length !== 5 || params.some((p) => typeof p !== 'string')) {
      throw invalidParams('expected five texts: chain id, signature, user, and two more');
    }
    const chainId = decimal(params[0], 0xffffffffn);
    if (chainId === null)
      return { status: 'InvalidFormat', reason: `chain id ${JSON.stringify(params[0])} is not a u32 decimal` };
    if (chainId !== BigInt(SOLANA_CHAIN_ID))
      return { status: 'CantProcess', reason: `chain ${chainId} is not served; only ${SOLANA_CHAIN_ID}` };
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

  // The record of one submission: `fields` gathers what is known of it so far, and
  // refuse(status, reason) or accept(more) records it with its status and gives that status.
  function submission(ctx, method, fields) {
    return {
      fields,
      refuse: (status, reason) => crossChainRecord(ctx, method, { ...fields, status, reason }),
      accept: (more) => crossChainRecord(ctx, method, { ...fields, ...more, status: 'Submitted' }),
    };
  }

  // Waits for the Solana transaction `signature` to be confirmed and checks it with `problemOf`
  // (tx => reason | null), marking it pending in `seen` meanwhile; the mark stays only when the
  // check passes. Gives null then, otherwise {status, reason} of the refusal.
  async function confirmOnSolana(what, signature, seen, problemOf) {
    if (!options.solanaUrl) return { status: 'InternalError', reason: `no --solana-url to check the ${what} against` };
    seen.set(signature, 'pending');
    let tx;
    try {
      ({ tx } = await confirmedSolanaTransaction(options.solanaUrl, signature, {
        waitMs: options.confirmWaitMs,
        sleep,
      }));
    } catch (error) {
      seen.delete(signature);
      return { status: 'InternalError', reason: `Solana node: ${redactUrls(error.message, options.solanaUrl)}` };
    }
    const problem = problemOf(tx);
    if (!problem) return null;
    seen.delete(signature);
    return { status: 'ValidationFailed', reason: problem };
  }

  async function crossChainDeposit(params, ctx) {
    const method = 'submitCrossChainDeposit';
    const head = submissionHead(params);
    if (head.status) return crossChainRecord(ctx, method, head);
    const { signature, user } = head;
    const originMint = params[3];
    const amount = decimal(params[4], (1n << 256n) - 1n);
    const { fields, refuse, accept } = submission(ctx, method, { signature, user, originMint, amount: params[4] });
    if (amount === null) return refuse('InvalidFormat', 'the amount is not a u256 decimal');
    if (faults.crossChainStatus) return refuse(faults.crossChainStatus, 'crossChainStatus fault');
    if (deposits.has(signature)) return refuse('Duplicate', 'this Solana transaction was submitted before');

    const hash = sha256(new TextEncoder().encode(originMint));
    const map = accounts.get(pda.unifiedMintMap(SOLANA_CHAIN_ID, hash)[0]);
    if (!map || map.data[0] !== UNIFIED_MAP_KIND) return refuse('CantProcess', `no unified mint map for ${originMint}`);
    const mint = unifiedMapMint(map.data);
    fields.mint = mint; // named in the records from here on
    const whitelist = accounts.get(pda.whitelistedDepositMint(mint)[0]);
    if (!whitelist || whitelist.data[0] !== WHITELIST_KIND)
      return refuse('CantProcess', `mint ${mint} is not whitelisted for deposits`);
    const { min, max } = whitelistBounds(whitelist.data);
    if (amount < min || amount > max || amount > U64_MAX)
      return refuse('ValidationFailed', `amount outside the whitelisted range ${min}..${max}`);
    const da = accounts.get(pda.depositAddresses(user)[0]);
    if (!da || da.data.length !== DEPOSIT_ADDRESSES_SIZE || da.data[0] !== DEPOSIT_ADDRESSES_KIND)
      return refuse('ValidationFailed', 'the user has no deposit-addresses account');
    const depositAddress = keyAt(da.data, 72);
    fields.depositAddress = depositAddress;

    const refusal = await confirmOnSolana('deposit', signature, deposits, (tx) =>
      depositProblem(tx, depositAddress, amount),
    );
    if (refusal) return refuse(refusal.status, refusal.reason);
    const view = accounts.view();
    const minted = mintTo(view, mint, user, amount);
    view.commit();
    const { signature: mintSignature, record } = chain.internalTransaction('crossChainDeposit', {
      tokenBalanceChanges: [
        { account: minted.account, mint, owner: user, pre: minted.pre.toString(), post: minted.post.toString() },
      ],
      solanaSignature: signature,
      time: new Date().toISOString(),
    });
    ctx.record(record);
    deposits.set(signature, { user, amount, mint });
    return accept({ tokenAccount: minted.account, zeloraSignature: mintSignature });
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
    const { fields, refuse, accept } = submission(ctx, method, {
      signature,
      user,
      nonce: Buffer.from(nonce).toString('hex'),
      mint: mintText,
    });
    if (nonce.length !== 32) return refuse('InvalidFormat', 'the nonce is not 32 bytes');
    if (faults.crossChainStatus) return refuse(faults.crossChainStatus, 'crossChainStatus fault');
    const [request] = pda.withdrawalRequest(user, nonce);
    fields.request = request; // named in the records from here on
    const a = accounts.get(request);
    if (!a || a.data.length !== WITHDRAWAL_REQUEST_SIZE || a.data[0] !== WITHDRAWAL_REQUEST_KIND)
      return refuse('ValidationFailed', 'no withdrawal request for this user and nonce');
    const r = readWithdrawalRequest(a.data);
    if (completions.has(signature) || r.status === WITHDRAWAL_COMPLETED)
      return refuse('Duplicate', 'the withdrawal is already completed');
    if (r.originText !== mintText)
      return refuse('ValidationFailed', `the request is for ${r.originText}, not ${mintText}`);

    const refusal = await confirmOnSolana('withdrawal', signature, completions, (tx) =>
      withdrawalProblem(tx, {
        bankProgram: options.bankProgram,
        request,
        destination: r.destination,
        mint: r.originText,
        amount: r.amountAfterFee,
      }),
    );
    if (refusal) return refuse(refusal.status, refusal.reason);
    const current = accounts.get(request);
    current.data[8] = WITHDRAWAL_COMPLETED;
    accounts.set(request, current);
    const view = accounts.view();
    const burnt = burnFrom(view, r.mint, r.escrow, r.amount);
    view.commit();
    completions.set(signature, { request });
    return accept({ burnt: burnt.toString() });
  }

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

  function withdrawalSignatures(params) {
    paramList(params, 2);
    const request = keyParam(params[0], 'withdrawal request');
    epochParam(params[1]); // the validator set is the same in every epoch; the epoch is only checked
    const a = accounts.get(request);
    if (!a || a.data.length !== WITHDRAWAL_REQUEST_SIZE || a.data[0] !== WITHDRAWAL_REQUEST_KIND)
      throw invalidParams(`no withdrawal request at ${request}`);
    const [, bump] = pda.withdrawalSignatures(request);
    if (takeSignatureQuery()) return { bls_pubkeys: [], bls_signatures: [], bump };
    if (!signedWithdrawals.has(request)) {
      const r = readWithdrawalRequest(a.data);
      signedWithdrawals.set(request, validators.sign(withdrawMessage(r.amountAfterFee, request, r.sequence)));
    }
    return {
      bls_pubkeys: validators.publicKeys.map(b58encode),
      bls_signatures: signedWithdrawals.get(request).map(b58encode),
      bump,
    };
  }

  function merkleRootSignatures(params) {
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
    return value;
  }

  function merkleProof(params) {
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
    return { leaf_index: index, proof_hashes: validators.tree(epoch).proof(index).map(b58encode), epoch };
  }

  return {
    deposit: crossChainDeposit,
    completeWithdrawal: crossChainCompleteWithdrawal,
    withdrawalSignatures,
    merkleRootSignatures,
    merkleProof,
  };
}
