// The stand-in's command line: faults and state given at start, and refused flags.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { keypair, startNode } from './testkit.mjs';

const MAIN = new URL('./main.mjs', import.meta.url).pathname;

test('faults, the first epoch and funded accounts from the command line', async () => {
  const faucet = keypair('faucet');
  const node = await startNode([
    '--unhealthy',
    '--cross-chain-status',
    'Duplicate',
    '--signatures-after',
    '1',
    '--epoch',
    '3',
    '--blockhash-not-found',
    '1',
    '--fail-account-reads',
    '1',
    '--fund',
    `${faucet.address}=123456`,
    '--rate-limit',
    '1',
    '--retry-after',
    '5',
  ]);
  try {
    const limited = await node.raw('/', { jsonrpc: '2.0', id: 1, method: 'getHealth' });
    assert.equal(limited.status, 429);
    assert.equal(limited.headers.get('retry-after'), '5');
    assert.equal((await node.call('getHealth', null)).error.code, -32005);
    assert.equal((await node.result('getEpochInfo', [])).epoch, 3);
    assert.equal((await node.call('getAccountInfo', [faucet.address, { encoding: 'base64' }])).error.code, -32603);
    assert.equal((await node.result('getBalance', [faucet.address])).value, 123456);
    assert.equal(
      (await node.result('submitCrossChainDeposit', ['900', '1'.repeat(64), faucet.address, 'x', '1'])).value,
      'Duplicate',
    );
    assert.deepEqual((await node.result('getBlsMerkleRootSignatures', ['3'])).value.bls_signatures, []);
    assert.equal((await node.result('getBlsMerkleRootSignatures', ['3'])).value.bls_signatures.length, 4);
    const { value } = await node.result('getLatestBlockhash', []);
    assert.equal(typeof value.blockhash, 'string');
  } finally {
    await node.stop();
  }
});

test('bad flags stop the node with status 2 before it listens', () => {
  for (const args of [
    ['--cross-chain-status', 'Fine'],
    ['--minter-authority', 'not-a-key'],
    ['--epoch', '-1'],
    ['--fund', 'x'],
    ['--bogus'],
    // A Solana URL without a scheme, which velkor refuses too.
    ['--solana-url', '127.0.0.1:8899'],
  ]) {
    // The exit decides, not a time: a loaded machine may take seconds to start Node.
    const r = spawnSync(process.execPath, [MAIN, ...args], { encoding: 'utf8' });
    assert.equal(r.status, 2, args.join(' '));
    assert.equal(r.stdout, '', args.join(' '));
    assert.match(r.stderr, /^zelora-node: /, args.join(' '));
  }
  const r = spawnSync(process.execPath, [MAIN, '--solana-url', 'u:SECRETPW@127.0.0.1:8899'], { encoding: 'utf8' });
  assert.match(r.stderr, /^zelora-node: --solana-url \*\*\*@127\.0\.0\.1:8899: no scheme: /);
  assert.doesNotMatch(r.stderr, /SECRETPW/);
});
