// HTTP 429 storms on the Zelora node: velkor's Zelora client retries a 429 up to five times, 500 ms
// apart without Retry-After and after the Retry-After seconds with it; a longer storm fails the
// call, which the loop reports and rides out. Each storm starts as a cycle's deposit submission is
// answered, so it meets the next cycle's first call.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { withLocalnet } from './harness.mjs';
import { assertDeposits } from './checks.mjs';
import { storms } from './storms.mjs';

test('429 storms on the Zelora node, with and without Retry-After', () =>
  withLocalnet({}, async (net) => {
    const faults = [
      { count: 4, retryAfter: null },
      { count: 3, retryAfter: '1' },
      { count: 12, retryAfter: null },
    ];
    await net.zelora.control({
      on: faults.map((rateLimit, k) => ({ method: 'submitCrossChainDeposit', count: k + 1, control: { rateLimit } })),
    });
    const run = await net.velkor([
      '--init-minting',
      '--max-cycles',
      '4',
      '--deposits-per-cycle',
      '1',
      '--cycle-interval-secs',
      '1',
    ]);
    assert.equal(run.status, 0, run.describe());
    assert.deepEqual(
      run.summary(),
      { successful: 4, total: 4, sol: '0.004000', epoch: 0, transitions: 0 },
      run.describe(),
    );
    await assertDeposits(net, { count: 4, amount: 1_000_000 });

    const seen = storms(await net.zelora.records());
    const six = (method) => Array(6).fill(method);
    // The third storm outlasts the retries: two calls of six tries each.
    assert.deepEqual(
      seen.map((s) => [s.limited, s.after]),
      [
        [Array(4).fill('getEpochInfo'), 'getEpochInfo'],
        [Array(3).fill('getEpochInfo'), 'getEpochInfo'],
        [[...six('getEpochInfo'), ...six('getBlsMerkleRootSignatures')], 'getBalance'],
      ],
      'each call retried five times at most; after the failed epoch read and signature check the top-up goes on',
    );
    for (const gap of seen[0].gaps) assert.ok(gap >= 450, `500 ms pauses without Retry-After: ${seen[0].gaps}`);
    for (const gap of seen[1].gaps) assert.ok(gap >= 950, `Retry-After 1 s honoured: ${seen[1].gaps}`);
    for (const [k, gap] of seen[2].gaps.entries())
      if (k % 6 !== 5) assert.ok(gap >= 450, `500 ms pauses between the tries of one call: ${seen[2].gaps}`);
    assert.equal(run.matching(/^Failed to check merkle signatures: .*429/, 'WARN').length, 1, run.describe());
  }));
