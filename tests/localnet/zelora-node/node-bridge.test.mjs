// The Zelora stand-in's bridge over HTTP: epochs and the validators' BLS signatures, merkle proofs,
// deposits checked against a fake Solana node started here, withdrawal requests, their signatures
// and their completion.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import * as bls from '../lib/bls.mjs';
import * as merkle from '../lib/merkle.mjs';
import { startRpcServer } from '../lib/rpc-server.mjs';
import { b58decode, b58encode } from './wire.mjs';
import {
  BANK,
  BRIDGE,
  DEPOSIT_ADDRESSES,
  MINTER,
  WSOL,
  accountData,
  ata,
  build,
  derive,
  key,
  keypair,
  send,
  sha256,
  startNode,
  u32le,
  u64le,
  utf8,
} from './testkit.mjs';

const payer = keypair('bridge payer');
const authority = keypair('bridge minter authority');
const solanaPayer = keypair('solana payer');
const SOL = 1_000_000_000;
const u64At = (data, at) => new DataView(data.buffer, data.byteOffset).getBigUint64(at, true);

// Fake Solana node: answers localnetGetTransaction from this table.
const solanaTxs = new Map();
let solana;
let node;
let mint;
let depositAddress;

const hash = sha256(utf8(WSOL));
const solanaSig = () => b58encode(randomBytes(64));
const depositTx = (overrides = {}) => ({
  signature: 'x',
  slot: 5,
  confirmationStatus: 'confirmed',
  err: null,
  feePayer: solanaPayer.address,
  signers: [solanaPayer.address],
  instructions: [],
  balanceChanges: [{ account: depositAddress, preLamports: '0', postLamports: '1000000' }],
  tokenBalanceChanges: [],
  ...overrides,
});
const deposit = (sig, user = payer.address, amount = '1000000') =>
  node.result('submitCrossChainDeposit', ['900', sig, user, WSOL, amount]);

before(async () => {
  solana = await startRpcServer({
    port: 0,
    printListening: false,
    methods: { localnetGetTransaction: (params) => solanaTxs.get(params[0]) ?? null },
  });
  // Slots end only when a test ends one, never on a timer however long the tests take.
  node = await startNode([
    '--minter-authority',
    authority.address,
    '--solana-url',
    solana.url,
    '--slot-ms',
    '0',
    '--confirm-wait-ms',
    '0',
    '--epoch',
    '7',
  ]);
  await node.control({ holdSlots: true });
  for (const k of [payer, authority]) await node.result('requestAirdrop', [k.address, 10 * SOL]);
  mint = await derive(MINTER, [utf8('mint'), u32le(900), hash]);
  const mintAuthority = await derive(MINTER, [utf8('mint_authority')]);
  const config = await derive(BRIDGE, [utf8('operator'), u32le(900)]);
  const steps = [
    [[build.initMint(payer.address, mintAuthority, mint, WSOL, 9, 'SOL')], payer],
    [
      [
        build.whitelist(
          authority.address,
          await derive(MINTER, [utf8('whitelisted_deposit_mint'), key(mint)]),
          mintAuthority,
          mint,
          WSOL,
        ),
      ],
      authority,
    ],
    [
      [
        build.unifiedMap(
          authority.address,
          mint,
          await derive(MINTER, [utf8('unified'), u32le(900), hash]),
          mintAuthority,
          WSOL,
          9,
        ),
      ],
      authority,
    ],
    [[build.updateChainConfig(authority.address, config)], authority],
    [
      [
        build.initDepositAddresses(
          payer.address,
          payer.address,
          await derive(DEPOSIT_ADDRESSES, [utf8('deposit_addresses'), key(payer.address)]),
        ),
      ],
      payer,
    ],
  ];
  for (const [instructions, signer] of steps) {
    const reply = await send(node, instructions, [signer]);
    if (!reply.result) throw new Error(JSON.stringify(reply));
  }
  depositAddress = await derive(BANK, [utf8('deposit'), key(payer.address)]);
});
after(async () => {
  await node.stop();
  await solana.close();
});

describe('epochs and the validator set', () => {
  test('epochs start at --epoch and move by epochStep and setEpoch', async () => {
    const info = await node.result('getEpochInfo', [{ commitment: 'confirmed' }]);
    assert.equal(info.epoch, 7);
    for (const k of ['slotIndex', 'slotsInEpoch', 'absoluteSlot', 'blockHeight', 'transactionCount'])
      assert.ok(Number.isInteger(info[k]), k);
    await node.control({ epochStep: 3 });
    assert.equal((await node.result('getEpochInfo', [])).epoch, 10);
    await node.control({ setEpoch: 2 });
    assert.equal((await node.result('getEpochInfo', [])).epoch, 2);
    await node.control({ setEpoch: 7 });
  });

  test("each epoch's merkle root is signed by the validators; the aggregate key's proof leads to it", async () => {
    const roots = new Set();
    for (const epoch of [6, 7]) {
      const { value, context } = await node.result('getBlsMerkleRootSignatures', [String(epoch)]);
      assert.ok(Number.isInteger(context.slot));
      assert.equal(value.epoch, epoch);
      assert.equal(value.bls_pubkeys.length, 4);
      assert.equal(value.bls_signatures.length, 4);
      assert.ok(Number.isInteger(value.bump) && value.bump >= 0 && value.bump <= 255);
      const root = b58decode(value.merkle_root);
      roots.add(value.merkle_root);
      const keys = value.bls_pubkeys.map(b58decode);
      const aggregate = bls.aggregatePublicKeys(keys);
      const signature = bls.aggregateSignatures(value.bls_signatures.map(b58decode));
      assert.ok(bls.verify(aggregate, merkle.merkleRootMessage(epoch, root), signature), `epoch ${epoch}`);
      assert.equal(bls.verify(aggregate, merkle.merkleRootMessage(epoch + 1, root), signature), false);
      if (epoch === 7) {
        for (const [k, index] of [
          [aggregate, 0],
          [keys[2], 3],
        ]) {
          const proof = (await node.result('getBlsMerkleProof', [b58encode(k)])).value;
          assert.equal(proof.leaf_index, index);
          assert.equal(proof.epoch, 7);
          assert.ok(
            merkle.verifyProof(merkle.leafHash(7, k), proof.leaf_index, proof.proof_hashes.map(b58decode), root),
          );
        }
      }
    }
    assert.equal(roots.size, 2, 'roots differ between epochs');
  });

  test('unknown keys, future epochs and malformed epochs are errors; signaturesAfterQueries delays signatures', async () => {
    assert.equal((await node.call('getBlsMerkleProof', [b58encode(new Uint8Array(64).fill(3))])).error.code, -32602);
    assert.equal((await node.call('getBlsMerkleRootSignatures', ['8'])).error.code, -32602);
    assert.equal((await node.call('getBlsMerkleRootSignatures', [7])).error.code, -32602);
    await node.control({ signaturesAfterQueries: 2 });
    for (let i = 0; i < 2; i++)
      assert.deepEqual((await node.result('getBlsMerkleRootSignatures', ['7'])).value.bls_signatures, []);
    assert.equal((await node.result('getBlsMerkleRootSignatures', ['7'])).value.bls_signatures.length, 4);
  });
});

describe('deposits', () => {
  test('a confirmed Solana payment to the deposit address mints to the user token account, once', async () => {
    const sig = solanaSig();
    solanaTxs.set(sig, depositTx({ signature: sig }));
    const { value, context } = await deposit(sig);
    assert.equal(value, 'Submitted');
    assert.ok(Number.isInteger(context.slot));
    const account = await ata(payer.address, mint);
    const data = await accountData(node, account);
    assert.ok(data.length > 96);
    assert.equal(u64At(data, 64), 1000000n);
    assert.equal((await deposit(sig)).value, 'Duplicate');
    assert.equal(u64At(await accountData(node, account), 64), 1000000n);
    const rec = (await node.records()).filter((r) => r.kind === 'crossChain').at(-2);
    assert.equal(rec.status, 'Submitted');
    assert.equal(rec.depositAddress, depositAddress);
    assert.equal(rec.tokenAccount, account);
  });

  test('deposits the Solana node does not confirm are ValidationFailed and mint nothing', async () => {
    const account = await ata(payer.address, mint);
    const before = u64At(await accountData(node, account), 64);
    const cases = [
      ['unknown transaction', null],
      ['only processed', depositTx({ confirmationStatus: 'processed' })],
      ['failed transaction', depositTx({ err: { InstructionError: [0, { Custom: 1 }] } })],
      [
        'another address paid',
        depositTx({ balanceChanges: [{ account: solanaPayer.address, preLamports: '0', postLamports: '1000000' }] }),
      ],
      [
        'less than the amount',
        depositTx({ balanceChanges: [{ account: depositAddress, preLamports: '10', postLamports: '999999' }] }),
      ],
    ];
    for (const [name, tx] of cases) {
      const sig = solanaSig();
      if (tx) solanaTxs.set(sig, { ...tx, signature: sig });
      assert.equal((await deposit(sig)).value, 'ValidationFailed', name);
    }
    // a user without a deposit-addresses account, and an amount below the whitelisted minimum
    const sig = solanaSig();
    solanaTxs.set(sig, depositTx({ signature: sig }));
    assert.equal((await deposit(sig, keypair('no deposit account').address)).value, 'ValidationFailed');
    assert.equal((await deposit(sig, payer.address, '999')).value, 'ValidationFailed');
    assert.equal(u64At(await accountData(node, account), 64), before);
    // the failed attempts do not block a valid submission of the same transaction
    assert.equal((await deposit(sig)).value, 'Submitted');
  });

  test('malformed submissions and the crossChainStatus fault', async () => {
    const sig = solanaSig();
    solanaTxs.set(sig, depositTx({ signature: sig }));
    const cases = [
      [['x900', sig, payer.address, WSOL, '5'], 'InvalidFormat'],
      [['901', sig, payer.address, WSOL, '5'], 'CantProcess'],
      [['900', 'abc', payer.address, WSOL, '5'], 'InvalidFormat'],
      [['900', sig, 'not-a-key', WSOL, '5'], 'InvalidFormat'],
      [['900', sig, payer.address, WSOL, '-5'], 'InvalidFormat'],
      [['900', sig, payer.address, 'EPjFWdd5AufqSSqeM2qN1xzybapC8G4wEGGkZwyTDt1v', '1000000'], 'CantProcess'],
    ];
    for (const [params, status] of cases)
      assert.equal((await node.result('submitCrossChainDeposit', params)).value, status, params.join(' '));
    assert.equal((await node.call('submitCrossChainDeposit', ['900', sig])).error.code, -32602);
    await node.control({ crossChainStatus: 'InternalError' });
    assert.equal((await deposit(sig)).value, 'InternalError');
    await node.control({ crossChainStatus: null });
    assert.equal((await deposit(sig)).value, 'Submitted');
  });
});

describe('withdrawals', () => {
  test('a request locks the tokens, is signed by the validators and is completed against Solana', async () => {
    const nonce = new Uint8Array(32);
    nonce.set(utf8('withdrawal_1700000000'));
    const request = await derive(BRIDGE, [utf8('withdrawal_request'), key(payer.address), nonce]);
    const map = await derive(MINTER, [utf8('unified'), u32le(900), hash]);
    const config = await derive(BRIDGE, [utf8('operator'), u32le(900)]);
    const userToken = await ata(payer.address, mint);
    const escrow = await ata(request, mint);
    const before = u64At(await accountData(node, userToken), 64);
    const reply = await send(
      node,
      [
        build.ataIdempotent(payer.address, escrow, request, mint),
        build.requestWithdrawal(payer.address, payer.address, map, request, mint, userToken, escrow, config, {
          nonce,
          destination: solanaPayer.address,
          amount: 400000,
        }),
      ],
      [payer],
    );
    assert.equal(typeof reply.result, 'string', JSON.stringify(reply));
    const data = await accountData(node, request);
    assert.equal(data.length, 672);
    assert.equal(data[0], 2);
    const text = (at) => new TextDecoder().decode(data.subarray(at, at + 128)).replace(/\0+$/, '');
    assert.equal(text(320), WSOL);
    assert.equal(text(448), solanaPayer.address);
    const sequence = u64At(data, 176);
    const afterFee = 400000n - 400n; // the configured 10 basis points
    assert.equal(u64At(data, 640), afterFee);
    assert.deepEqual([...data.subarray(648, 672)], new Array(24).fill(0));
    assert.equal(u64At(await accountData(node, userToken), 64), before - 400000n);
    assert.equal(u64At(await accountData(node, escrow), 64), 400000n);

    // signatures over the withdraw message the bank program on Solana checks
    const { epoch } = await node.result('getEpochInfo', []);
    await node.control({ signaturesAfterQueries: 1 });
    assert.deepEqual(
      (await node.result('getCrossChainWithdrawalSignatures', [request, String(epoch)])).value.bls_signatures,
      [],
    );
    const { value } = await node.result('getCrossChainWithdrawalSignatures', [request, String(epoch)]);
    assert.equal(value.bls_pubkeys.length, 4);
    const message = new Uint8Array(80);
    message.set([0xb7, 0x12, 0x46, 0x9c, 0x94, 0x6d, 0xa1, 0x22], 0);
    message.set(u64le(afterFee), 8);
    message.set(key(request), 40);
    message.set(u64le(sequence), 72);
    const aggregateKey = bls.aggregatePublicKeys(value.bls_pubkeys.map(b58decode));
    assert.ok(bls.verify(aggregateKey, message, bls.aggregateSignatures(value.bls_signatures.map(b58decode))));
    assert.equal(
      (await node.call('getCrossChainWithdrawalSignatures', [payer.address, String(epoch)])).error.code,
      -32602,
    );

    // completion: the Solana transaction must name the request and pay the destination
    const payout = (overrides = {}) => ({
      signature: 'x',
      slot: 9,
      confirmationStatus: 'finalized',
      err: null,
      balanceChanges: [],
      instructions: [
        {
          programId: BANK,
          accounts: [],
          data: Buffer.concat([Buffer.alloc(8, 1), Buffer.from(key(request))]).toString('base64'),
        },
      ],
      tokenBalanceChanges: [
        { account: 'ata', mint: WSOL, owner: solanaPayer.address, pre: '0', post: afterFee.toString() },
      ],
      ...overrides,
    });
    const nonceText = new TextDecoder().decode(nonce);
    const complete = (sig) =>
      node.result('submitCrossChainCompleteWithdrawal', ['900', sig, payer.address, nonceText, WSOL]);
    const wrong = [
      [
        'another request',
        payout({ instructions: [{ programId: BANK, accounts: [], data: Buffer.alloc(40, 2).toString('base64') }] }),
      ],
      ['another program', payout({ instructions: [{ ...payout().instructions[0], programId: solanaPayer.address }] })],
      [
        'short payout',
        payout({
          tokenBalanceChanges: [
            { account: 'ata', mint: WSOL, owner: solanaPayer.address, pre: '1', post: afterFee.toString() },
          ],
        }),
      ],
    ];
    for (const [name, tx] of wrong) {
      const sig = solanaSig();
      solanaTxs.set(sig, tx);
      assert.equal((await complete(sig)).value, 'ValidationFailed', name);
    }
    const sig = solanaSig();
    solanaTxs.set(sig, payout());
    assert.equal((await complete(sig)).value, 'Submitted');
    assert.equal((await accountData(node, request))[8], 2);
    assert.equal(u64At(await accountData(node, escrow), 64), 0n);
    assert.equal((await complete(sig)).value, 'Duplicate');
  });

  test('a request for more than the balance is refused and writes nothing', async () => {
    const nonce = new Uint8Array(32).fill(7);
    const request = await derive(BRIDGE, [utf8('withdrawal_request'), key(payer.address), nonce]);
    const map = await derive(MINTER, [utf8('unified'), u32le(900), hash]);
    const config = await derive(BRIDGE, [utf8('operator'), u32le(900)]);
    const userToken = await ata(payer.address, mint);
    const escrow = await ata(request, mint);
    const reply = await send(
      node,
      [
        build.ataIdempotent(payer.address, escrow, request, mint),
        build.requestWithdrawal(payer.address, payer.address, map, request, mint, userToken, escrow, config, {
          nonce,
          destination: solanaPayer.address,
          amount: 10n ** 15n,
        }),
      ],
      [payer],
    );
    assert.deepEqual(reply.error.data.err, { InstructionError: [1, 'InsufficientFunds'] });
    assert.equal(await accountData(node, request), null);
  });
});
