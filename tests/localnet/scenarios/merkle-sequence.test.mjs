// Merkle-root synchronisation in sequence (the next epoch: no reset) and across a gap (two epochs
// on: both warnings, a reset, then the update).
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { withLocalnet } from './harness.mjs';
import { assertStored, summarise, syncOnce } from './merkle.mjs';

test('merkle-root sync in sequence and across a gap', () =>
  withLocalnet({ zelora: ['--epoch', '5'] }, async (net) => {
    let seen = (await syncOnce(net, 0)).added.length;

    await net.zelora.control({ epochStep: 1 });
    const next = await syncOnce(net, seen);
    seen += next.added.length;
    assert.deepEqual(summarise(next.added), ['update 6'], 'the next epoch needs no reset');
    assert.deepEqual(next.run.messages('WARN'), []);
    assert.ok(next.run.has('Solana merkle root state epoch: 5'));
    await assertStored(net, 6);

    await net.zelora.control({ epochStep: 2 });
    const gap = await syncOnce(net, seen);
    assert.deepEqual(summarise(gap.added), ['reset', 'update 8']);
    assert.deepEqual(gap.run.messages('WARN'), [
      'Non-sequential epoch update (Solana: 6 -> Zelora: 8), resetting...',
      "Proof verification requires previous epoch's merkle tree which is unavailable",
    ]);
    await assertStored(net, 8);
  }));
