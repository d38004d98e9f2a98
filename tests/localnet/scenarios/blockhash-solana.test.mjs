// BlockhashNotFound answers on Solana: the merkle-root update is sent again after 1 s, up to five
// attempts.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { withLocalnet } from './harness.mjs';
import { bankMerkleTransactions } from './checks.mjs';
import { summarise } from './merkle.mjs';

test('BlockhashNotFound retries of the merkle-root update on Solana', () =>
  withLocalnet({ zelora: ['--epoch', '7'] }, async (net) => {
    await net.solana.control({ blockhashNotFound: 2 });
    const run = await net.velkor([
      '--sync-merkle-root',
      '--monitor-only',
      '--max-cycles',
      '1',
      '--cycle-interval-secs',
      '0',
    ]);
    assert.equal(run.status, 0, run.describe());
    assert.equal(
      run.matching(
        /^ {2}Failed to send transaction: .*BlockhashNotFound|^ {2}Failed to send transaction: .*[Bb]lockhash not found/,
        'WARN',
      ).length,
      2,
      run.describe(),
    );
    assert.deepEqual(run.matching(/^ {2}Retrying \(/), ['  Retrying (1/5)...', '  Retrying (2/5)...']);
    assert.deepEqual(summarise(await bankMerkleTransactions(net)), ['update 7']);
    const sends = await net.solana.requests('sendTransaction');
    assert.equal(sends.length, 3);
    const times = sends.map((r) => Date.parse(r.time));
    for (let k = 1; k < 3; k++) assert.ok(times[k] - times[k - 1] >= 950, `1 s between the attempts (${times})`);
  }));
