// Failing account reads on Zelora: the deposit flow reads the deposit-addresses account up to three
// times, 500 ms apart. Two failures are ridden out; three end that deposit before any Solana funding.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { withLocalnet } from './harness.mjs';
import { assertDeposits, crossChain } from './checks.mjs';

test('account-read retries of the deposit flow', () =>
  withLocalnet({}, async (net) => {
    // Each cycle's signature check comes before its deposit: as the node answers it, it arms the
    // failed reads of that deposit (2, then 3), so they are in place before velkor reads.
    await net.zelora.control({
      on: [
        { method: 'getBlsMerkleRootSignatures', count: 1, control: { failAccountReads: 2 } },
        { method: 'getBlsMerkleRootSignatures', count: 2, control: { failAccountReads: 3 } },
      ],
    });
    const cycles = ['--max-cycles', '2', '--deposits-per-cycle', '1', '--cycle-interval-secs', '0'];
    const run = await net.velkor(['--init-minting', ...cycles]);
    assert.equal(run.status, 0, run.describe());
    assert.deepEqual(run.matching(/^ {2}Retry \d\/3: waiting for account\.\.\.$/), [
      '  Retry 1/3: waiting for account...',
      '  Retry 2/3: waiting for account...',
      '  Retry 1/3: waiting for account...',
      '  Retry 2/3: waiting for account...',
    ]);
    const errors = run.messages('ERROR');
    assert.equal(errors.length, 1, run.describe());
    assert.match(errors[0], /^ {2}ERROR: Failed to get deposit addresses after 3 attempts: /);
    assert.deepEqual(run.summary(), { successful: 1, total: 2, sol: '0.001000', epoch: 0, transitions: 0 });
    const [ok] = await assertDeposits(net, { count: 1, amount: 1_000_000 });
    // The failed deposit funded nothing on Solana: the only transfer to a deposit address is ok's.
    const transfers = (await net.solana.transactions()).filter((t) =>
      t.transfers?.some((tr) => tr.from === net.keys['solana-payer'] && t.instructions.length === 1),
    );
    assert.deepEqual(
      transfers.map((t) => t.signature),
      [ok.signature],
    );
    assert.equal((await crossChain(net)).length, 1);
  }));
