// Epoch transitions during the cycle loop with --sync-merkle-root: each new epoch is copied to
// Solana. Once stepped by a control request while velkor waits between cycles, once by the Zelora
// node's own clock (--epoch-secs).
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { withLocalnet } from './harness.mjs';
import { assertMerkleTransactionShape, bankMerkleTransactions, storedMerkleEpoch } from './checks.mjs';
import { summarise } from './merkle.mjs';

test('an epoch step while velkor waits is synchronised in the next cycle', { timeout: 90_000 }, () =>
  withLocalnet({ zelora: ['--epoch', '2'] }, async (net) => {
    let stepped = false;
    const run = await net.velkor(['--sync-merkle-root', '--monitor-only', '--max-cycles', '3', '--cycle-interval-secs', '1'], {
      onLine: async (line) => {
        if (!stepped && line.message === 'Waiting 1s until next cycle...') {
          stepped = true;
          await net.zelora.control({ epochStep: 1 });
        }
      },
    });
    assert.equal(run.status, 0, run.describe());
    assert.ok(run.has('*** EPOCH TRANSITION: 2 -> 3 ***'), run.describe());
    assert.ok(run.has('Syncing merkle root to Solana for new epoch...'));
    assert.equal(run.matching(/EPOCH TRANSITION/).length, 1);
    const merkle = await bankMerkleTransactions(net);
    await assertMerkleTransactionShape(net, merkle);
    assert.deepEqual(summarise(merkle), ['update 2', 'update 3'], 'start-up sync, then the new epoch without a reset');
    assert.equal(await storedMerkleEpoch(net), 3n);
    assert.deepEqual(run.summary(), { successful: 0, total: 0, sol: '0.000000', epoch: 3, transitions: 1 });
    assert.ok(run.has(/^Merkle root: epoch=3, signatures=4, root=/));
  }));

test('epochs advanced by the node\'s clock are synchronised as they come', { timeout: 90_000 }, () =>
  withLocalnet({ zelora: ['--epoch', '1', '--epoch-secs', '2'] }, async (net) => {
    const run = await net.velkor(['--sync-merkle-root', '--monitor-only', '--max-cycles', '5', '--cycle-interval-secs', '1']);
    assert.equal(run.status, 0, run.describe());
    const transitions = run.matching(/^\*\*\* EPOCH TRANSITION: \d+ -> \d+ \*\*\*$/).map((m) => m.match(/(\d+) -> (\d+)/).slice(1).map(Number));
    assert.ok(transitions.length >= 1, run.describe());
    const first = Number(/^Current Zelora epoch: (\d+)$/.exec(run.matching(/^Current Zelora epoch: /)[0])[1]);
    // One update per epoch seen; a reset only before an update that skipped epochs.
    const expected = [`update ${first}`];
    let stored = first;
    for (const [, to] of transitions) {
      if (to !== stored + 1) expected.push('reset');
      expected.push(`update ${to}`);
      stored = to;
    }
    const merkle = await bankMerkleTransactions(net);
    await assertMerkleTransactionShape(net, merkle);
    assert.deepEqual(summarise(merkle), expected, run.describe());
    assert.equal(await storedMerkleEpoch(net), BigInt(stored));
    assert.equal(run.summary().transitions, transitions.length);
  }));
