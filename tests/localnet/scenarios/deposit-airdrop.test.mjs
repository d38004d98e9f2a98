// Deposit cycles with the Zelora payer funded by airdrop: the minting set-up, then two cycles of two
// deposits to fresh random users, each funded on Solana and minted on Zelora.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { withLocalnet } from './harness.mjs';
import { assertDeposits } from './checks.mjs';

test('deposit cycles with airdrop funding', () =>
  withLocalnet({}, async (net) => {
    const amount = 2_000_000;
    const run = await net.velkor([
      '--init-minting',
      '--max-cycles',
      '2',
      '--deposits-per-cycle',
      '2',
      '--cycle-interval-secs',
      '1',
      '--deposit-amount',
      String(amount),
    ]);
    assert.equal(run.status, 0, run.describe());
    assert.deepEqual(
      run.summary(),
      { successful: 4, total: 4, sol: '0.008000', epoch: 0, transitions: 0 },
      run.describe(),
    );
    assert.ok(run.has('Reached maximum cycles (2)'));

    const submissions = await assertDeposits(net, { count: 4, amount });
    assert.equal(new Set(submissions.map((s) => s.user)).size, 4, 'every deposit goes to a fresh user');
    // Each SUCCESS line names the deposit address and the funding signature of one submission.
    const successes = run.matching(/^ {2}SUCCESS: /);
    assert.equal(successes.length, 4);
    for (const [i, s] of submissions.entries()) {
      assert.equal(
        successes[i],
        `  SUCCESS: ${amount} lamports to ${s.depositAddress.slice(0, 8)}, tx=${s.signature.slice(0, 16)}...`,
      );
    }

    // The Zelora payer was funded once by airdrop: the start-up top-up of (100,000,000 - 0) + 1 SOL.
    const airdrops = await net.zelora.requests('requestAirdrop');
    assert.deepEqual(
      airdrops.map((r) => r.params.slice(0, 2)),
      [[net.keys['zelora-payer'], 1_100_000_000]],
    );
    assert.ok(run.has('Requesting Zelora airdrop of 1100000000 lamports...'));
    // The cycles' top-up (2 x 5,000,000 + 100,000,000) found enough and sent nothing.
    const faucetLike = (await net.zelora.transactions()).filter((t) => t.signers.includes(net.keys.faucet));
    assert.equal(faucetLike.length, 0);
  }));
