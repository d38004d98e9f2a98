// The Zelora stand-in over HTTP: transactions and their signatures, blockhash expiry, the programs'
// answers for existing accounts, the minter authority rule, account encodings, faults and limits.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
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
  transaction,
  u32le,
  utf8,
} from './testkit.mjs';
import { readZstdStoredFrame } from '../lib/test-zstd.mjs';

const payer = keypair('payer');
const authority = keypair('minter authority');
const stranger = keypair('stranger');
const SOL = 1_000_000_000;

let node;
before(async () => {
  // Slots end only when a test ends one, never on a timer however long the tests take.
  node = await startNode(['--minter-authority', authority.address, '--slot-ms', '0']);
  await node.control({ holdSlots: true });
  for (const k of [payer, authority, stranger])
    await node.result('requestAirdrop', [k.address, 10 * SOL, { recentBlockhash: null, commitment: 'confirmed' }]);
});
after(() => node.stop());

const nextSlot = () => node.control({ advanceSlots: 1 });
const lastRecord = async (kind) => (await node.records()).filter((r) => r.kind === kind).at(-1);

describe('transactions', () => {
  test('a transfer lands, is confirmed and recorded with its signer, program and amount', async () => {
    const to = keypair('transfer target');
    const reply = await send(node, [build.transfer(payer.address, to.address, 12345)], [payer]);
    assert.equal(typeof reply.result, 'string', JSON.stringify(reply));
    const { value: balance } = await node.result('getBalance', [to.address, { commitment: 'confirmed' }]);
    assert.equal(balance, 12345);
    const {
      value: [status],
    } = await node.result('getSignatureStatuses', [[reply.result]]);
    assert.deepEqual(status.status, { Ok: null });
    assert.equal(status.confirmationStatus, 'confirmed');
    const rec = await lastRecord('transaction');
    assert.equal(rec.signature, reply.result);
    assert.deepEqual(rec.signers, [payer.address]);
    assert.equal(rec.feePayer, payer.address);
    assert.equal(rec.instructions[0].programId, '11111111111111111111111111111111');
    assert.deepEqual(rec.instructions[0].decoded, {
      program: 'system',
      name: 'transfer',
      from: payer.address,
      to: to.address,
      lamports: '12345',
    });
    assert.deepEqual(rec.transfers, [{ from: payer.address, to: to.address, lamports: '12345' }]);
    assert.equal(rec.fee, '5000');
  });

  test('an unknown signature has no status', async () => {
    const { value } = await node.result('getSignatureStatuses', [['1'.repeat(64)]]);
    assert.deepEqual(value, [null]);
  });

  test('a transaction whose signature does not verify is refused and moves nothing', async () => {
    const to = keypair('tamper target');
    const { value } = await node.result('getLatestBlockhash', [{ commitment: 'confirmed' }]);
    const wire = Buffer.from(
      transaction([build.transfer(payer.address, to.address, 777)], [payer], value.blockhash),
      'base64',
    );
    const cases = [
      ['changed amount', (b) => (b[b.length - 8] ^= 1)],
      ['changed signature', (b) => (b[10] ^= 1)],
      ['signature type 1', (b) => (b[2] = 1)],
    ];
    for (const [name, change] of cases) {
      const b = Buffer.from(wire);
      change(b);
      const reply = await node.call('sendTransaction', [
        b.toString('base64'),
        { skipPreflight: true, encoding: 'base64' },
      ]);
      assert.equal(reply.error?.code, -32003, name);
      assert.equal(reply.error.message, 'Transaction signature verification failure');
    }
    const { value: balance } = await node.result('getBalance', [to.address]);
    assert.equal(balance, 0);
    assert.match((await lastRecord('rejected')).reason, /does not verify/);
  });

  test('a transaction from an independent encoder passes the signature check', async () => {
    // Its blockhash was never handed out by this node, so it is refused at the blockhash step,
    // which comes after the signature check; a flipped byte makes it fail the signature check.
    const c = JSON.parse(readFileSync(new URL('../../data/transaction.json', import.meta.url))).cases[0];
    const wire = Buffer.from(c.zelora_wire, 'hex');
    const reply = await node.call('sendTransaction', [wire.toString('base64'), { encoding: 'base64' }]);
    assert.equal(reply.error?.data?.err, 'BlockhashNotFound', JSON.stringify(reply));
    wire[wire.length - 1] ^= 1;
    const tampered = await node.call('sendTransaction', [wire.toString('base64'), { encoding: 'base64' }]);
    assert.equal(tampered.error?.code, -32003);
  });

  test('an expired blockhash and the blockhashNotFound fault give the BlockhashNotFound shape', async () => {
    const to = keypair('expiry target');
    const { value } = await node.result('getLatestBlockhash', [{ commitment: 'processed' }]);
    const { value: valid } = await node.result('isBlockhashValid', [value.blockhash, { commitment: 'processed' }]);
    assert.equal(valid, true);
    const wire = transaction([build.transfer(payer.address, to.address, 1)], [payer], value.blockhash);
    await node.control({ advanceSlots: 151 });
    const { value: stillValid } = await node.result('isBlockhashValid', [value.blockhash, { commitment: 'processed' }]);
    assert.equal(stillValid, false);
    for (const skipPreflight of [false, true]) {
      const reply = await node.call('sendTransaction', [wire, { skipPreflight, encoding: 'base64' }]);
      assert.equal(reply.error.code, -32002);
      assert.equal(reply.error.message, 'Transaction simulation failed: Blockhash not found');
      assert.equal(reply.error.data.err, 'BlockhashNotFound');
      assert.deepEqual(reply.error.data.logs, []);
    }
    await node.control({ blockhashNotFound: 2 });
    for (let i = 0; i < 2; i++)
      assert.equal(
        (await send(node, [build.transfer(payer.address, to.address, 1)], [payer])).error?.data?.err,
        'BlockhashNotFound',
      );
    assert.equal(typeof (await send(node, [build.transfer(payer.address, to.address, 1)], [payer])).result, 'string');
  });

  test('a repeated transaction is AlreadyProcessed', async () => {
    const to = keypair('repeat target');
    const { value } = await node.result('getLatestBlockhash', []);
    const wire = transaction([build.transfer(payer.address, to.address, 5)], [payer], value.blockhash);
    assert.equal(typeof (await node.call('sendTransaction', [wire, { encoding: 'base64' }])).result, 'string');
    assert.equal(
      (await node.call('sendTransaction', [wire, { encoding: 'base64' }])).error.data.err,
      'AlreadyProcessed',
    );
  });

  test('a fee payer without lamports is refused', async () => {
    const empty = keypair('empty payer');
    const reply = await send(node, [build.transfer(empty.address, payer.address, 1)], [empty]);
    assert.equal(reply.error.data.err, 'AccountNotFound');
  });
});

describe('programs', () => {
  test('deposit-addresses init writes the 3304-byte account with the Solana deposit address', async () => {
    const owner = keypair('deposit owner');
    const account = await derive(DEPOSIT_ADDRESSES, [utf8('deposit_addresses'), key(owner.address)]);
    const reply = await send(node, [build.initDepositAddresses(payer.address, owner.address, account)], [payer], {
      skipPreflight: true,
    });
    assert.equal(typeof reply.result, 'string', JSON.stringify(reply));
    const data = await accountData(node, account);
    assert.equal(data.length, 3304);
    assert.equal(data[0], 0);
    const expected = await derive(BANK, [utf8('deposit'), key(owner.address)]);
    assert.deepEqual([...data.subarray(72, 104)], [...key(expected)]);
    assert.deepEqual([...data.subarray(8, 40)], [...owner.publicKey]);
  });

  test('existing accounts: "already in use" from the system program, AccountAlreadyInitialized from the minter', async () => {
    const owner = keypair('deposit owner twice');
    const account = await derive(DEPOSIT_ADDRESSES, [utf8('deposit_addresses'), key(owner.address)]);
    assert.equal(
      typeof (await send(node, [build.initDepositAddresses(payer.address, owner.address, account)], [payer])).result,
      'string',
    );
    await nextSlot(); // the same bytes in the same slot would be AlreadyProcessed
    const again = await send(node, [build.initDepositAddresses(payer.address, owner.address, account)], [payer]);
    assert.equal(again.error.code, -32002);
    assert.deepEqual(again.error.data.err, { InstructionError: [0, { Custom: 0 }] });
    assert.ok(
      again.error.data.logs.some((l) => l.includes(`${account}, base: None } already in use`)),
      again.error.data.logs.join('\n'),
    );
    // With preflight skipped the failed transaction lands: fee paid, error in its status.
    await nextSlot();
    const skipped = await send(node, [build.initDepositAddresses(payer.address, owner.address, account)], [payer], {
      skipPreflight: true,
    });
    const {
      value: [status],
    } = await node.result('getSignatureStatuses', [[skipped.result]]);
    assert.deepEqual(status.err, { InstructionError: [0, { Custom: 0 }] });

    const hash = sha256(utf8(WSOL));
    const mint = await derive(MINTER, [utf8('mint'), u32le(900), hash]);
    const mintAuthority = await derive(MINTER, [utf8('mint_authority')]);
    assert.equal(
      typeof (await send(node, [build.initMint(payer.address, mintAuthority, mint, WSOL, 9, 'SOL')], [payer])).result,
      'string',
    );
    await nextSlot();
    const twice = await send(node, [build.initMint(payer.address, mintAuthority, mint, WSOL, 9, 'SOL')], [payer]);
    assert.deepEqual(twice.error.data.err, { InstructionError: [0, 'AccountAlreadyInitialized'] });
    assert.equal(
      twice.error.message,
      'Transaction simulation failed: Error processing Instruction 0: instruction requires an uninitialized account',
    );
  });

  test('only the minter authority may whitelist, map and configure', async () => {
    const origin = 'EPjFWdd5AufqSSqeM2qN1xzybapC8G4wEGGkZwyTDt1v';
    const hash = sha256(utf8(origin));
    const mint = await derive(MINTER, [utf8('mint'), u32le(900), hash]);
    const mintAuthority = await derive(MINTER, [utf8('mint_authority')]);
    const whitelisted = await derive(MINTER, [utf8('whitelisted_deposit_mint'), key(mint)]);
    const map = await derive(MINTER, [utf8('unified'), u32le(900), hash]);
    const config = await derive(BRIDGE, [utf8('operator'), u32le(900)]);
    assert.equal(
      typeof (await send(node, [build.initMint(payer.address, mintAuthority, mint, origin, 6, 'USDC')], [payer]))
        .result,
      'string',
    );
    const steps = [
      ['whitelist', (k) => build.whitelist(k.address, whitelisted, mintAuthority, mint, origin), whitelisted],
      ['unified mint map', (k) => build.unifiedMap(k.address, mint, map, mintAuthority, origin, 6), map],
      ['chain config', (k) => build.updateChainConfig(k.address, config), config],
    ];
    for (const [name, instruction, address] of steps) {
      const refused = await send(node, [instruction(stranger)], [stranger]);
      assert.deepEqual(refused.error?.data?.err, { InstructionError: [0, 'IncorrectAuthority'] }, name);
      assert.equal(await accountData(node, address), null, `${name}: nothing written`);
      const done = await send(node, [instruction(authority)], [authority]);
      assert.equal(typeof done.result, 'string', `${name}: ${JSON.stringify(done)}`);
      assert.notEqual(await accountData(node, address), null, name);
    }
    // The chain configuration is an update: a second one succeeds and keeps the account.
    await nextSlot();
    assert.equal(
      typeof (await send(node, [build.updateChainConfig(authority.address, config)], [authority])).result,
      'string',
    );
    const rec = await lastRecord('transaction');
    assert.equal(rec.instructions[0].decoded.name, 'updateChainConfig');
    assert.equal(rec.instructions[0].decoded.bankProgram, BANK);
    assert.equal(rec.signers[0], authority.address);
  });

  test('associated token account create-idempotent creates once and then changes nothing', async () => {
    const wallet = keypair('ata wallet');
    const mint = await derive(MINTER, [utf8('mint'), u32le(900), sha256(utf8(WSOL))]);
    const account = await ata(wallet.address, mint);
    for (let i = 0; i < 2; i++) {
      await nextSlot();
      assert.equal(
        typeof (await send(node, [build.ataIdempotent(payer.address, account, wallet.address, mint)], [payer])).result,
        'string',
      );
    }
    const data = await accountData(node, account);
    assert.equal(data.length, 165);
    assert.deepEqual([...data.subarray(0, 32)], [...key(mint)]);
    assert.deepEqual([...data.subarray(32, 64)], [...wallet.publicKey]);
    const wrong = await send(node, [build.ataIdempotent(payer.address, payer.address, wallet.address, mint)], [payer]);
    assert.deepEqual(wrong.error.data.err, { InstructionError: [0, 'InvalidSeeds'] });
  });
});

describe('account reads', () => {
  test('base58, base64 and base64+zstd give the same bytes; a missing account is null', async () => {
    const owner = keypair('deposit owner');
    const account = await derive(DEPOSIT_ADDRESSES, [utf8('deposit_addresses'), key(owner.address)]);
    const expected = await accountData(node, account);
    const zstd = (
      await node.result('getAccountInfo', [
        account,
        { encoding: 'base64+zstd', dataSlice: null, commitment: 'confirmed', minContextSlot: null },
      ])
    ).value;
    assert.equal(zstd.data[1], 'base64+zstd');
    assert.equal(zstd.owner, 'daddaSkJHzai1p6u77S8gZQVaLnYgZzdA81LKxr2tPP');
    assert.equal(zstd.space, 3304);
    const decoded = readZstdStoredFrame(Buffer.from(zstd.data[0], 'base64'));
    assert.deepEqual([...decoded], [...expected]);
    const sliced = (
      await node.result('getAccountInfo', [account, { encoding: 'base58', dataSlice: { offset: 72, length: 32 } }])
    ).value;
    assert.deepEqual([...key(sliced.data[0])], [...expected.subarray(72, 104)]);
    assert.equal((await node.call('getAccountInfo', [account, { encoding: 'base58' }])).error.code, -32600);
    assert.equal(
      (await node.result('getAccountInfo', [keypair('nobody').address, { encoding: 'base64+zstd' }])).value,
      null,
    );
  });

  test('failAccountReads answers the next reads with an error', async () => {
    await node.control({ failAccountReads: 2 });
    for (let i = 0; i < 2; i++)
      assert.equal((await node.call('getAccountInfo', [payer.address, { encoding: 'base64' }])).error.code, -32603);
    assert.equal(
      (await node.result('getAccountInfo', [payer.address, { encoding: 'base64' }])).value.lamports > 0,
      true,
    );
  });
});

describe('faults and limits', () => {
  test('unhealthy, rate limit with and without Retry-After, slow replies', async () => {
    await node.control({ healthy: false });
    assert.deepEqual((await node.call('getHealth', null)).error, {
      code: -32005,
      message: 'Node is unhealthy',
      data: {},
    });
    await node.control({ healthy: true });
    assert.equal(await node.result('getHealth'), 'ok');
    for (const retryAfter of ['2', null]) {
      await node.control({ rateLimit: { count: 1, retryAfter } });
      const limited = await node.raw('/', { jsonrpc: '2.0', id: 1, method: 'getHealth' });
      assert.equal(limited.status, 429);
      assert.equal(limited.headers.get('retry-after'), retryAfter);
      assert.equal(await node.result('getHealth'), 'ok');
    }
    await node.control({ delayMs: 150 });
    const started = process.hrtime.bigint();
    await node.result('getHealth');
    assert.ok(process.hrtime.bigint() - started >= 140_000_000n);
    await node.control({ delayMs: 0 });
  });

  test('bodies above 1 MiB and nesting deeper than 64 are refused; the node keeps serving', async () => {
    const big = await node.raw(
      '/',
      JSON.stringify({ jsonrpc: '2.0', id: 1, method: 'getHealth', params: ['x'.repeat(1 << 20)] }),
    );
    assert.equal(big.status, 413);
    const deep = await node.raw(
      '/',
      `{"jsonrpc":"2.0","id":1,"method":"getHealth","params":${'['.repeat(70)}${']'.repeat(70)}}`,
    );
    assert.equal(deep.body.error.code, -32700);
    assert.equal(await node.result('getHealth'), 'ok');
  });

  test('the listening line is the only stdout line and names 127.0.0.1', () => {
    assert.match(node.line, /^\{"listening":"http:\/\/127\.0\.0\.1:\d+\/","port":\d+\}$/);
  });
});
