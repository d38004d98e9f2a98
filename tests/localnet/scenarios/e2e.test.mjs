// The end-to-end test on fresh nodes: minting set-up, Solana liquidity, a deposit for the Zelora
// payer, the wait for its tokens, the merkle-root sync and the withdrawal back to Solana.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { withLocalnet } from './harness.mjs';
import { assertDeposits, bankMerkleTransactions, mintingTransactions, zeloraTokenBalance } from './checks.mjs';
import { assertLiquidity, assertWithdrawal, withdrawalRequests } from './bridge.mjs';
import { summarise } from './merkle.mjs';
import { BRIDGE, WSOL, zeloraAta, zeloraMintOf } from './harness.mjs';

test('end-to-end test', () =>
  withLocalnet({}, async (net) => {
    const amount = 3_000_000;
    const run = await net.velkor(['--init-minting', '--test-e2e', '--deposit-amount', String(amount)]);
    assert.equal(run.status, 0, run.describe());
    for (const line of [
      'End-to-end test completed successfully!',
      `  Deposited: ${amount} lamports`,
      `  Withdrew: ${amount} lamports`,
      '  END-TO-END TEST COMPLETE!',
    ]) {
      assert.ok(run.has(line), line);
    }
    assert.ok(!run.has('  FINAL STATISTICS'), 'the end-to-end test ends the run without cycles');
    assert.ok(!run.has(/^=== Cycle/));

    const what = (await mintingTransactions(net)).map((t) => t.what);
    assert.equal(what.filter((w) => w === 'init_mint').length, 2, 'both mints created once');
    const { vaultAta } = await assertLiquidity(net);
    const [deposit] = await assertDeposits(net, { count: 1, amount });
    assert.equal(deposit.user, net.keys['zelora-payer'], 'the deposit goes to the Zelora payer itself');
    assert.deepEqual(summarise(await bankMerkleTransactions(net)), ['update 0']);
    const requests = await withdrawalRequests(net);
    assert.equal(requests.length, 1);
    await assertWithdrawal(net, requests[0], amount);

    // All the deposited tokens went into the request's escrow.
    const mint = await zeloraMintOf(WSOL);
    assert.equal(await zeloraTokenBalance(net, await zeloraAta(net.keys['zelora-payer'], mint)), 0n);
    const vault = await net.solana.result('getTokenAccountBalance', [vaultAta]);
    assert.equal(vault.value.amount, String(100_000_000 - (amount - (amount * 10) / 10_000)));
  }));

// The chain configuration is set once by the minting set-up and again by the end-to-end test's
// own set-up; in one slot the two are the identical signed transaction, which the node answers
// "already processed". That answer means the update landed: the step is reported done, no WARN.
test('end-to-end test with every Zelora send in one slot', () =>
  withLocalnet({}, async (net) => {
    await net.zelora.control({ holdSlots: true });
    const run = await net.velkor(['--init-minting', '--test-e2e']);
    assert.equal(run.status, 0, run.describe());
    assert.deepEqual(run.messages('WARN'), [], run.describe());
    assert.equal(run.matching(/^ {2}Initializing chain config for Solana\.\.\.$/).length, 2, run.describe());
    assert.equal(
      run.matching(/^ {4}Solana chain config initialized successfully$/).length,
      2,
      'both chain-configuration steps reported done',
    );
    assert.ok(run.has('  END-TO-END TEST COMPLETE!'), run.describe());

    const records = await net.zelora.records();
    const isConfig = (r) =>
      r.instructions?.some((i) => i.programId === BRIDGE && Buffer.from(i.data, 'base64')[0] === 7);
    const landed = records.filter((r) => r.kind === 'transaction' && r.landed && isConfig(r));
    const refused = records.filter(
      (r) => (r.kind === 'rejected' || (r.kind === 'transaction' && !r.landed)) && isConfig(r),
    );
    assert.equal(landed.length, 1, 'one chain-configuration update landed');
    // Whatever was sent again is that same transaction, refused only as already processed.
    assert.deepEqual(
      refused.map((r) => [r.signature, r.reason]),
      refused.map(() => [landed[0].signature, 'already processed']),
    );
  }));
