// Merkle-root synchronisation after the Zelora cluster was wiped: a Zelora epoch at or below the
// stored one resets the Solana state before the update (a lower epoch, then the same epoch again).
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { withLocalnet } from './harness.mjs';
import { assertStored, summarise, syncOnce } from './merkle.mjs';

test('merkle-root sync from a wiped cluster', () =>
  withLocalnet({ zelora: ['--epoch', '5'] }, async (net) => {
    let seen = (await syncOnce(net, 0)).added.length;
    await assertStored(net, 5);

    await net.zelora.control({ setEpoch: 3 });
    const lower = await syncOnce(net, seen);
    seen += lower.added.length;
    assert.deepEqual(summarise(lower.added), ['reset', 'update 3']);
    assert.ok(
      lower.run.has('Zelora cluster was wiped/restarted (Zelora epoch 3 <= Solana epoch 5), resetting...', 'WARN'),
    );
    assert.ok(lower.run.has(/^ {2}Reset successful: /));
    await assertStored(net, 3);

    // Equal epochs count as a wiped cluster too.
    const same = await syncOnce(net, seen);
    assert.deepEqual(summarise(same.added), ['reset', 'update 3']);
    assert.ok(
      same.run.has('Zelora cluster was wiped/restarted (Zelora epoch 3 <= Solana epoch 3), resetting...', 'WARN'),
    );
    await assertStored(net, 3);
  }));
