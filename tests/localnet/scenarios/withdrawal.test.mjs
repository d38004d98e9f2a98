// The withdrawal test on its own: after an end-to-end run has set up both chains, the Zelora payer
// is credited by a deposit the test makes itself (a Solana airdrop to its deposit address, then the
// cross-chain submission), and velkor's --test-withdrawal moves part of it back to Solana.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { WSOL, depositAddressOf, withLocalnet, zeloraAta, zeloraMintOf } from './harness.mjs';
import { zeloraTokenBalance } from './checks.mjs';
import { assertWithdrawal, withdrawalRequests } from './bridge.mjs';

test('withdrawal test', () =>
  withLocalnet({}, async (net) => {
    const setup = await net.velkor(['--init-minting', '--test-e2e']);
    assert.equal(setup.status, 0, setup.describe());
    // A withdrawal request's nonce is the Unix second it was made in: the second withdrawal must not
    // share the end-to-end one's second, or it would find that request and its payout done.
    const nextSecond = (Math.floor(Date.now() / 1000) + 1) * 1000;
    while (Date.now() < nextSecond) await new Promise((resolve) => setTimeout(resolve, nextSecond - Date.now()));
    const user = net.keys['zelora-payer'];
    const tokenAccount = await zeloraAta(user, await zeloraMintOf(WSOL));
    assert.equal(await zeloraTokenBalance(net, tokenAccount), 0n);

    const credited = 5_000_000;
    const signature = await net.solana.result('requestAirdrop', [await depositAddressOf(user), credited]);
    await net.solana.control({ tick: 1 }); // the slot ends: the airdrop is confirmed for the Zelora node's check
    const status = await net.zelora.result('submitCrossChainDeposit', ['900', signature, user, WSOL, String(credited)]);
    assert.equal(status.value, 'Submitted');
    assert.equal(await zeloraTokenBalance(net, tokenAccount), BigInt(credited));

    const requested = 2_000_000;
    const run = await net.velkor([
      '--test-withdrawal',
      '--deposit-amount',
      String(requested),
      '--monitor-only',
      '--max-cycles',
      '1',
      '--cycle-interval-secs',
      '0',
    ]);
    assert.equal(run.status, 0, run.describe());
    assert.ok(run.has('Withdrawal test completed successfully!'));
    assert.ok(run.has(`  Amount: ${requested} lamports`));
    assert.ok(run.has(`User ${user.slice(0, 8)} token balance: ${credited} lamports`));
    assert.ok(run.has('  FINAL STATISTICS'), 'the run goes on into the cycle loop');

    const requests = await withdrawalRequests(net);
    assert.equal(requests.length, 2, 'the end-to-end withdrawal and this one');
    await assertWithdrawal(net, requests[1], requested);
    assert.equal(await zeloraTokenBalance(net, tokenAccount), BigInt(credited - requested));
  }));
