// Epoch transitions during the cycle loop with --sync-merkle-root: each new epoch is copied to
// Solana. The Zelora node steps the epoch on velkor's own calls: once as cycle 1 ends (velkor then
// waits), once each as cycles 2 and 4 read the epoch.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { withLocalnet } from './harness.mjs';
import { assertMerkleTransactionShape, bankMerkleTransactions, storedMerkleEpoch } from './checks.mjs';
import { summarise } from './merkle.mjs';

test('an epoch step while velkor waits is synchronised in the next cycle', () =>
  withLocalnet({ zelora: ['--epoch', '2'] }, async (net) => {
    // The signature check is cycle 1's last call (the start-up sync made the first): the epoch
    // steps as it is answered, while velkor goes on to wait for cycle 2.
    await net.zelora.control({
      on: { method: 'getBlsMerkleRootSignatures', count: 2, when: 'after', control: { epochStep: 1 } },
    });
    const run = await net.velkor([
      '--sync-merkle-root',
      '--monitor-only',
      '--max-cycles',
      '3',
      '--cycle-interval-secs',
      '1',
    ]);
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

test('epochs that advance during the loop are synchronised as they come', () =>
  withLocalnet({ zelora: ['--epoch', '1'] }, async (net) => {
    // Once the start-up sync has its proof, the epoch steps as cycle 2 reads it (1 -> 2) and jumps
    // as cycle 4 reads it (2 -> 4): each step lands before a cycle's first call, never inside a sync.
    await net.zelora.control({
      on: {
        method: 'getBlsMerkleProof',
        count: 1,
        control: {
          on: [
            { method: 'getEpochInfo', count: 2, when: 'before', control: { epochStep: 1 } },
            { method: 'getEpochInfo', count: 4, when: 'before', control: { epochStep: 2 } },
          ],
        },
      },
    });
    const run = await net.velkor([
      '--sync-merkle-root',
      '--monitor-only',
      '--max-cycles',
      '5',
      '--cycle-interval-secs',
      '0',
    ]);
    assert.equal(run.status, 0, run.describe());
    assert.deepEqual(
      run.matching(/^\*\*\* EPOCH TRANSITION: \d+ -> \d+ \*\*\*$/),
      ['*** EPOCH TRANSITION: 1 -> 2 ***', '*** EPOCH TRANSITION: 2 -> 4 ***'],
      run.describe(),
    );
    assert.equal(run.matching(/^Current Zelora epoch: /)[0], 'Current Zelora epoch: 1');
    const merkle = await bankMerkleTransactions(net);
    await assertMerkleTransactionShape(net, merkle);
    // One update per epoch seen; a reset before the update that skipped an epoch.
    assert.deepEqual(summarise(merkle), ['update 1', 'update 2', 'reset', 'update 4'], run.describe());
    assert.equal(await storedMerkleEpoch(net), 4n);
    assert.deepEqual(run.summary(), { successful: 0, total: 0, sol: '0.000000', epoch: 4, transitions: 2 });
    const steps = (await net.zelora.records()).filter((r) => r.kind === 'control' && r.on === 'getEpochInfo');
    assert.deepEqual(
      steps.map((r) => [r.control, r.error]),
      [
        [{ epochStep: 1 }, undefined],
        [{ epochStep: 2 }, undefined],
      ],
    );
  }));
