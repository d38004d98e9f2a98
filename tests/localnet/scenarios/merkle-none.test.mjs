// Merkle-root synchronisation from no state on Solana: no reset, one update of the current Zelora
// epoch, paid by the Solana payer, accepted by the bank program's proof and BLS checks.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { withLocalnet } from './harness.mjs';
import { assertStored, summarise, syncOnce } from './merkle.mjs';

test('merkle-root sync from no state', () =>
  withLocalnet({ zelora: ['--epoch', '5'] }, async (net) => {
    const { run, added } = await syncOnce(net, 0);
    assert.deepEqual(summarise(added), ['update 5']);
    await assertStored(net, 5);
    assert.ok(run.has('Solana merkle root state not initialized'));
    assert.ok(!run.has(/resetting/), 'no reset');
    assert.ok(run.has('Current Zelora epoch: 5'));
    assert.ok(run.has('  Signatures: 4'));
    assert.ok(run.has(/^Merkle root: epoch=5, signatures=4, root=/), 'the cycle checks the same epoch');
  }));
