// Slow nodes: every reply of both nodes is delayed; the minting set-up and a deposit cycle still
// complete, and velkor waited for each answer (its calls are one after another).
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { withLocalnet } from './harness.mjs';
import { assertDeposits } from './checks.mjs';

test('slow nodes', () =>
  withLocalnet({}, async (net) => {
    const delayMs = 150;
    await net.zelora.control({ delayMs });
    await net.solana.control({ delayMs });
    const before = (await net.zelora.records()).length + (await net.solana.records()).length;
    const run = await net.velkor([
      '--init-minting',
      '--max-cycles',
      '1',
      '--deposits-per-cycle',
      '1',
      '--cycle-interval-secs',
      '0',
    ]);
    assert.equal(run.status, 0, run.describe());
    assert.deepEqual(
      run.summary(),
      { successful: 1, total: 1, sol: '0.001000', epoch: 0, transitions: 0 },
      run.describe(),
    );
    await assertDeposits(net, { count: 1, amount: 1_000_000 });
    const zelora = await net.zelora.records();
    const solana = await net.solana.records();
    // Requests velkor made (the Zelora node's own Solana look-ups excepted).
    const made =
      zelora.filter((r) => r.kind === 'request').length +
      solana.filter((r) => r.kind === 'request' && r.method !== 'localnetGetTransaction').length -
      before;
    assert.ok(made > 30, `${made} requests`);
    assert.ok(run.wallMs >= made * delayMs * 0.9, `${run.wallMs} ms for ${made} delayed replies`);
  }));
