// A deposit that Zelora answers with ValidationFailed is counted failed: the Solana funding landed,
// the submission was answered, nothing was minted, and the statistics show no successful deposit.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { withLocalnet } from './harness.mjs';
import { assertDeposits } from './checks.mjs';

test('a rejected deposit status counts the deposit failed', () =>
  withLocalnet({ zelora: ['--cross-chain-status', 'ValidationFailed'] }, async (net) => {
    const amount = 1_000_000;
    const run = await net.velkor([
      '--init-minting',
      '--max-cycles',
      '1',
      '--deposits-per-cycle',
      '2',
      '--cycle-interval-secs',
      '0',
    ]);
    assert.equal(run.status, 0, run.describe());
    assert.deepEqual(
      run.summary(),
      { successful: 0, total: 2, sol: '0.000000', epoch: 0, transitions: 0 },
      run.describe(),
    );
    assert.equal(run.matching(/^Deposit submitted to Zelora: .*response=ValidationFailed$/).length, 2);
    assert.equal(
      run.matching(/^ {2}FAILED \(Zelora submit\): ".*ValidationFailed.*"$/, 'WARN').length,
      2,
      run.describe(),
    );
    assert.ok(!run.has(/^ {2}SUCCESS: /));
    const submissions = await assertDeposits(net, { count: 2, amount, statuses: ['ValidationFailed'] });
    const minted = (await net.zelora.transactions()).filter((t) =>
      submissions.some((s) => s.signature === t.solanaSignature),
    );
    assert.deepEqual(minted, [], 'nothing minted');
  }));
