// HTTP 429 storms on the Zelora node: velkor's Zelora client retries a 429 up to five times, 500 ms
// apart without Retry-After and after the Retry-After seconds with it; a longer storm fails the
// call, which the loop reports and rides out.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { withLocalnet } from './harness.mjs';
import { assertDeposits } from './checks.mjs';
import { storms } from './storms.mjs';

test('429 storms on the Zelora node, with and without Retry-After', { timeout: 120_000 }, () =>
  withLocalnet({}, async (net) => {
    const faults = [{ count: 4, retryAfter: null }, { count: 3, retryAfter: '1' }, { count: 12, retryAfter: null }];
    let waits = 0;
    const run = await net.velkor(['--init-minting', '--max-cycles', '4', '--deposits-per-cycle', '1', '--cycle-interval-secs', '1'], {
      timeoutMs: 100_000,
      onLine: async (line) => {
        if (line.message === 'Waiting 1s until next cycle...' && waits < faults.length) await net.zelora.control({ rateLimit: faults[waits++] });
      },
    });
    assert.equal(run.status, 0, run.describe());
    assert.deepEqual(run.summary(), { successful: 4, total: 4, sol: '0.004000', epoch: 0, transitions: 0 }, run.describe());
    await assertDeposits(net, { count: 4, amount: 1_000_000 });

    const seen = storms(await net.zelora.records());
    // The third storm outlasts the retries: two calls of six tries each.
    assert.deepEqual(seen.map((s) => s.count), [4, 3, 12], JSON.stringify(seen));
    assert.equal(seen[0].after, 'getEpochInfo', 'the cycle\'s first call got through after the storm');
    for (const gap of seen[0].gaps) assert.ok(gap >= 450 && gap < 950, `500 ms pauses without Retry-After: ${seen[0].gaps}`);
    for (const gap of seen[1].gaps) assert.ok(gap >= 950 && gap < 1900, `Retry-After 1 s honoured: ${seen[1].gaps}`);
    assert.equal(seen[2].after, 'getBalance', 'after the failed epoch read and signature check the top-up goes on');
    assert.ok(run.has(/^Failed to check merkle signatures: .*429/, 'WARN'), run.describe());
  }));
