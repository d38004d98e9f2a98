// HTTP 429 storms on the Solana node during the deposits: velkor's Solana client retries a 429 up
// to five times, 500 ms apart without Retry-After and after the Retry-After seconds with it, so
// every deposit lands. The storms start on velkor's own calls: after the first deposit's first
// status query (its next queries), after the second deposit's blockhash read (its send), and a
// storm of exactly five after the third deposit's send.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { withLocalnet } from './harness.mjs';
import { assertDeposits } from './checks.mjs';
import { storms } from './storms.mjs';

test('429 storms on the Solana node are retried', () =>
  withLocalnet({}, async (net) => {
    await net.solana.control({
      on: [
        { method: 'getSignatureStatuses', count: 1, control: { rateLimit: { count: 3, retryAfter: null } } },
        { method: 'getLatestBlockhash', count: 2, control: { rateLimit: { count: 2, retryAfter: '1' } } },
        { method: 'sendTransaction', count: 3, control: { rateLimit: { count: 5, retryAfter: null } } },
      ],
    });
    const run = await net.velkor([
      '--init-minting',
      '--max-cycles',
      '3',
      '--deposits-per-cycle',
      '1',
      '--cycle-interval-secs',
      '0',
    ]);
    assert.equal(run.status, 0, run.describe());
    assert.deepEqual(
      run.summary(),
      { successful: 3, total: 3, sol: '0.003000', epoch: 0, transitions: 0 },
      run.describe(),
    );
    assert.deepEqual(run.matching(/^ {2}ERROR: /), [], run.describe());
    await assertDeposits(net, { count: 3, amount: 1_000_000 });

    const records = await net.solana.records();
    const seen = storms(records);
    // Every 429 held back one of velkor's calls, and the same call got through on its next try.
    assert.deepEqual(
      seen.map((s) => [s.limited, s.after]),
      [
        [Array(3).fill('getSignatureStatuses'), 'getSignatureStatuses'],
        [Array(2).fill('sendTransaction'), 'sendTransaction'],
        [Array(5).fill('getSignatureStatuses'), 'getSignatureStatuses'],
      ],
      JSON.stringify(seen),
    );
    assert.equal(records.filter((r) => r.answered === 429).length, 10);
    for (const gap of [...seen[0].gaps, ...seen[2].gaps])
      assert.ok(gap >= 450, `500 ms pauses without Retry-After: ${JSON.stringify(seen)}`);
    for (const gap of seen[1].gaps) assert.ok(gap >= 950, `Retry-After 1 s honoured: ${seen[1].gaps}`);
    // One send per deposit: a 429 answer is no send, and the retried send is the same transaction.
    assert.equal(records.filter((r) => r.kind === 'request' && r.method === 'sendTransaction').length, 3);
  }));
