// An HTTP 429 storm on the Solana node during a cycle: velkor's Solana client does not retry a 429
// (yet), so a rate-limited answer costs that cycle's deposit, which is reported and counted failed;
// the loop goes on and the next deposit lands.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { withLocalnet } from './harness.mjs';
import { assertDeposits } from './checks.mjs';
import { storms } from './storms.mjs';

test('a 429 storm on the Solana node during a cycle', { timeout: 120_000 }, () =>
  withLocalnet({}, async (net) => {
    let stormed = false;
    const run = await net.velkor(['--init-minting', '--max-cycles', '3', '--deposits-per-cycle', '1', '--cycle-interval-secs', '1'], {
      timeoutMs: 100_000,
      onLine: async (line) => {
        if (!stormed && line.message === 'Waiting 1s until next cycle...') {
          stormed = true;
          await net.solana.control({ rateLimit: { count: 1, retryAfter: '1' } });
        }
      },
    });
    assert.equal(run.status, 0, run.describe());
    const seen = storms(await net.solana.records());
    assert.deepEqual(seen.map((s) => s.count), [1], 'the storm reached the Solana node');
    const summary = run.summary();
    assert.equal(summary.total, 3);
    assert.ok(summary.successful >= 2, run.describe());
    assert.ok(run.has(/^ {2}SUCCESS: /) && run.messages().filter((m) => /^ {2}(SUCCESS|ERROR|FAILED)/.test(m)).pop().startsWith('  SUCCESS'), 'the deposit after the storm landed');
    // A deposit the storm broke is reported and leaves no submission behind.
    const failed = run.matching(/^ {2}ERROR: /, 'ERROR');
    assert.equal(failed.length, 3 - summary.successful, run.describe());
    for (const f of failed) assert.match(f, /429/);
    await assertDeposits(net, { count: summary.successful, amount: 1_000_000 });
    assert.ok(run.has(/^=== Cycle 3 ===$/), 'the loop went on');
  }));
