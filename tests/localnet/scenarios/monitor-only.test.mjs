// --monitor-only: epochs and merkle-root signatures are watched every cycle; nothing is sent to
// either chain apart from the start-up top-up's airdrop, and no deposit is made.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { withLocalnet } from './harness.mjs';

test('monitor-only cycles', () =>
  withLocalnet({ zelora: ['--epoch', '4'] }, async (net) => {
    const run = await net.velkor(['--monitor-only', '--max-cycles', '3', '--cycle-interval-secs', '0']);
    assert.equal(run.status, 0, run.describe());
    assert.equal(run.matching(/^=== Cycle \d+ ===$/).length, 3);
    const root = (await net.zelora.result('getBlsMerkleRootSignatures', ['4'])).value.merkle_root;
    assert.deepEqual(
      run.matching(/^Merkle root: /),
      Array(3).fill(`Merkle root: epoch=4, signatures=4, root=${root.slice(0, 16)}...`),
    );
    assert.deepEqual(run.summary(), { successful: 0, total: 0, sol: '0.000000', epoch: 4, transitions: 0 });
    assert.ok(!run.has(/^Performing deposit/));

    const zelora = (await net.zelora.requests()).map((r) => r.method);
    assert.equal(
      zelora.filter((m) => m === 'getBlsMerkleRootSignatures').length,
      3 + 1,
      "one signature check per cycle (and the test's own)",
    );
    for (const r of (await net.zelora.requests('getBlsMerkleRootSignatures')).slice(0, 3))
      assert.equal(String(r.params[0]), '4', 'the signatures of the epoch seen');
    for (const m of ['sendTransaction', 'submitCrossChainDeposit']) assert.ok(!zelora.includes(m), `no ${m} on Zelora`);
    assert.deepEqual(
      (await net.zelora.transactions()).map((t) => t.origin),
      ['airdrop'],
      'only the start-up top-up landed on Zelora',
    );
    const solana = (await net.solana.requests()).map((r) => r.method);
    assert.ok(!solana.includes('sendTransaction'), 'nothing sent to Solana');
  }));
