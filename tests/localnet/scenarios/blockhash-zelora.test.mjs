// BlockhashNotFound answers on Zelora: the send helper (minting set-up) and the deposit-address
// initialisation each retry twice after 500 ms with a fresh blockhash.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { withLocalnet } from './harness.mjs';
import { assertDeposits } from './checks.mjs';

// The attempts of one send: the refused ones and the one that landed, with their blockhashes.
function attempts(records, match) {
  return records.filter(
    (r) => (r.kind === 'rejected' || (r.kind === 'transaction' && r.landed)) && r.instructions?.some(match),
  );
}

test('BlockhashNotFound retries on Zelora', () =>
  withLocalnet({ zelora: ['--blockhash-not-found', '2'] }, async (net) => {
    // The first two sends (the minting set-up's first init_mint) are refused from the start; cycle
    // 2's signature check, as the node answers it, arms two more refusals for that cycle's first
    // send, its deposit-address initialisation.
    await net.zelora.control({
      on: { method: 'getBlsMerkleRootSignatures', count: 2, control: { blockhashNotFound: 2 } },
    });
    const cycles = ['--max-cycles', '2', '--deposits-per-cycle', '1', '--cycle-interval-secs', '1'];
    const run = await net.velkor(['--init-minting', ...cycles]);
    assert.equal(run.status, 0, run.describe());
    assert.deepEqual(run.matching(/blockhash expired, retrying/, 'WARN'), [
      '        init_mint blockhash expired, retrying (1/3)...',
      '        init_mint blockhash expired, retrying (2/3)...',
    ]);
    assert.deepEqual(run.matching(/^ {2}Blockhash expired, retrying/), [
      '  Blockhash expired, retrying (attempt 1/3)',
      '  Blockhash expired, retrying (attempt 2/3)',
    ]);
    assert.deepEqual(run.summary(), { successful: 2, total: 2, sol: '0.002000', epoch: 0, transitions: 0 });
    await assertDeposits(net, { count: 2, amount: 1_000_000 });

    const records = await net.zelora.records();
    const firstMint = attempts(
      records,
      (i) => i.programId === 'MJ2goi336Vk8h4ppo4y5zqZA5d5mYC5u8chmuq15ZQY' && Buffer.from(i.data, 'base64')[0] === 1,
    ).slice(0, 3);
    const users = (await net.zelora.records()).filter((r) => r.kind === 'crossChain').map((r) => r.user);
    const secondInit = attempts(
      records,
      (i) => i.programId === 'daddaSkJHzai1p6u77S8gZQVaLnYgZzdA81LKxr2tPP' && i.accounts[0] === users[1],
    );
    for (const [what, tries] of [
      ['init_mint', firstMint],
      ['deposit-address initialisation', secondInit],
    ]) {
      assert.deepEqual(
        tries.map((t) => t.kind),
        ['rejected', 'rejected', 'transaction'],
        what,
      );
      assert.equal(
        new Set(tries.map((t) => t.recentBlockhash)).size,
        3,
        `${what}: every attempt signs a fresh blockhash`,
      );
      const times = tries.map((t) => Date.parse(t.time));
      for (let k = 1; k < 3; k++)
        assert.ok(times[k] - times[k - 1] >= 480, `${what}: 500 ms between attempts (${times})`);
    }
  }));
