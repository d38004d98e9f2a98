// SIGINT, SIGTERM and SIGHUP while a deposit is under way end the cycles alike: the Solana node
// holds back the deposit transfer's confirmation, the signal comes while velkor waits for it, and
// once the node lets the transfer confirm the deposit is submitted to Zelora, the final statistics
// print and velkor exits 0.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { SYSTEM, withLocalnet } from './harness.mjs';
import { systemTransfer } from './checks.mjs';

// Status queries of the Solana node that ask for `signature`.
const statusQueries = (records, signature) =>
  records.filter(
    (r) => r.kind === 'request' && r.method === 'getSignatureStatuses' && r.params?.[0]?.includes(signature),
  ).length;

for (const signal of ['SIGINT', 'SIGTERM', 'SIGHUP']) {
  test(`${signal} while the deposit transfer waits for its confirmation`, () =>
    withLocalnet({}, async (net) => {
      await net.solana.control({ holdConfirmations: true });
      const running = net.velkor(['--init-minting', '--deposits-per-cycle', '1', '--cycle-interval-secs', '60']);
      let ended = false;
      running.finally(() => (ended = true)).catch(() => {});

      // The transfer landed and velkor asks for its status: it is waiting for the confirmation.
      const transfer = await net.solana.until(
        (records) => {
          const tx = records.find(
            (r) =>
              r.kind === 'transaction' &&
              r.landed !== false &&
              r.instructions?.some((i) => systemTransfer(i) !== null && i.programId === SYSTEM),
          );
          return tx && statusQueries(records, tx.signature) > 0 ? tx : null;
        },
        () => ended,
      );
      if (!transfer)
        assert.fail(
          `velkor ended before its deposit transfer waited for a confirmation: ${(await running).describe()}`,
        );
      const before = statusQueries(await net.solana.records(), transfer.signature);
      running.proc.kill(signal);
      // Two more status queries after the signal: velkor still waits for the transfer.
      const waited = await net.solana.until(
        (records) => statusQueries(records, transfer.signature) >= before + 2,
        () => ended,
      );
      await net.solana.control({ holdConfirmations: false });
      const run = await running;
      assert.ok(waited, run.describe());
      assert.equal(run.signal, null, `not killed by ${signal}: ${run.describe()}`);
      assert.equal(run.status, 0, run.describe());

      const submitted = (await net.zelora.records()).filter(
        (r) => r.kind === 'crossChain' && r.method === 'submitCrossChainDeposit',
      );
      assert.deepEqual(
        submitted.map((r) => [r.signature, r.status]),
        [[transfer.signature, 'Submitted']],
        'the transfer was submitted to Zelora',
      );
      const messages = run.messages();
      const stats = messages.indexOf('  FINAL STATISTICS');
      assert.ok(stats > 0, run.describe());
      assert.equal(
        messages.at(-1),
        'Deposits: 1/1 successful, Total SOL: 0.001000, Epoch: 0, Transitions: 0',
        run.describe(),
      );
      assert.equal(run.matching(/^=== Cycle \d+ ===$/).length, 1, 'no second cycle');
    }));
}
