// Ctrl+C while velkor waits between cycles: it stops at once with the final statistics and exit
// status 0, and starts no further cycle.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { withLocalnet } from './harness.mjs';

test('Ctrl+C during the wait', { timeout: 60_000 }, () =>
  withLocalnet({}, async (net) => {
    const run = await net.velkor(['--init-minting', '--deposits-per-cycle', '1', '--cycle-interval-secs', '60'], {
      interruptOn: /^Waiting 60s until next cycle\.\.\.$/,
      timeoutMs: 45_000,
    });
    assert.equal(run.timedOut, false, run.describe());
    assert.equal(run.status, 0, run.describe());
    assert.ok(run.wallMs - run.interruptedAt < 5_000, `stopped ${run.wallMs - run.interruptedAt} ms after the interrupt`);
    const messages = run.messages();
    const signal = messages.indexOf('Received shutdown signal');
    assert.ok(signal > 0, run.describe());
    assert.deepEqual(messages.slice(signal + 1), ['', '==============================================', '  FINAL STATISTICS', '==============================================',
      'Deposits: 1/1 successful, Total SOL: 0.001000, Epoch: 0, Transitions: 0']);
    assert.equal(run.matching(/^=== Cycle \d+ ===$/).length, 1, 'no second cycle');
    assert.equal((await net.zelora.records()).filter((r) => r.kind === 'crossChain').length, 1);
  }));
