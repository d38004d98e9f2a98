// Ctrl+C while velkor waits between cycles: it stops at once with the final statistics and exit
// status 0, and starts no further cycle. The wait is an hour; CTest's time limit of the test is far
// below it, so a run that ends at all did not sit out the wait.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { withLocalnet } from './harness.mjs';

test('Ctrl+C during the wait', () =>
  withLocalnet({}, async (net) => {
    const run = await net.velkor(['--init-minting', '--deposits-per-cycle', '1', '--cycle-interval-secs', '3600'], {
      interruptOn: /^Waiting 3600s until next cycle\.\.\.$/,
    });
    assert.equal(run.status, 0, run.describe());
    const messages = run.messages();
    const signal = messages.indexOf('Received shutdown signal');
    assert.ok(signal > 0, run.describe());
    assert.ok(signal > messages.indexOf('Waiting 3600s until next cycle...'), 'the signal came during the wait');
    assert.deepEqual(messages.slice(signal + 1), [
      '',
      '==============================================',
      '  FINAL STATISTICS',
      '==============================================',
      'Deposits: 1/1 successful, Total SOL: 0.001000, Epoch: 0, Transitions: 0',
    ]);
    assert.equal(run.matching(/^=== Cycle \d+ ===$/).length, 1, 'no second cycle');
    const zelora = (await net.zelora.records()).filter((r) => r.kind === 'request');
    assert.equal(zelora.at(-1).method, 'submitCrossChainDeposit', 'nothing asked of Zelora after the cycle');
    assert.equal((await net.zelora.records()).filter((r) => r.kind === 'crossChain').length, 1);
  }));
