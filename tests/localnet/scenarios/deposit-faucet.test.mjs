// Deposit cycles with the Zelora payer funded from a faucet key pair: no airdrop is asked for; the
// faucet pays the payer's top-up and the minter authority's funding.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { withLocalnet } from './harness.mjs';
import { assertDeposits, systemTransfer } from './checks.mjs';

test('deposit cycles with a faucet', () =>
  withLocalnet({ faucet: true }, async (net) => {
    const amount = 1_500_000;
    const run = await net.velkor([
      '--init-minting',
      '--max-cycles',
      '1',
      '--deposits-per-cycle',
      '2',
      '--cycle-interval-secs',
      '0',
      '--deposit-amount',
      String(amount),
    ]);
    assert.equal(run.status, 0, run.describe());
    assert.deepEqual(
      run.summary(),
      { successful: 2, total: 2, sol: '0.003000', epoch: 0, transitions: 0 },
      run.describe(),
    );
    await assertDeposits(net, { count: 2, amount });

    assert.deepEqual(await net.zelora.requests('requestAirdrop'), [], 'no airdrop with a faucet');
    const { faucet, 'zelora-payer': payer, 'minter-authority': authority } = net.keys;
    const fromFaucet = (await net.zelora.transactions()).filter((t) => t.feePayer === faucet);
    for (const t of fromFaucet) {
      assert.deepEqual(t.signers, [faucet], 'the faucet alone signs its transfers');
      assert.equal(t.err, null);
    }
    const transfers = fromFaucet.map((t) => {
      assert.equal(t.instructions.length, 1);
      const tr = systemTransfer(t.instructions[0]);
      return { to: tr.to, lamports: tr.lamports };
    });
    // Start-up top-up: (100,000,000 - 0) + 1,000,000,000; then 0.5 SOL to the minter authority.
    assert.deepEqual(transfers, [
      { to: payer, lamports: 1_100_000_000n },
      { to: authority, lamports: 500_000_000n },
    ]);
    assert.ok(run.has('Transferring 1100000000 lamports from faucet to payer...'));
    assert.ok(run.has(/^Faucet transfer sent: /));
    assert.ok(run.has('      Funded minter authority from faucet'));
  }));
