// An unhealthy node of either chain stops velkor after the health check with exit status 1 and the
// error report; nothing is sent to either chain.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { withLocalnet } from './harness.mjs';

const cases = [
  {
    chain: 'zelora',
    health: 'Health check: Zelora=false, Solana=true, Epoch=None, Slot=None',
    error: 'Zelora RPC is not healthy! Cannot proceed.',
    report: 'Error: Zelora RPC is not healthy\n',
  },
  {
    chain: 'solana',
    health: /^Health check: Zelora=true, Solana=false, Epoch=Some\(0\), Slot=Some\(\d+\)$/,
    error: 'Solana devnet RPC is not healthy! Cannot proceed.',
    report: 'Error: Solana RPC is not healthy\n',
  },
];

for (const c of cases) {
  test(`an unhealthy ${c.chain} node`, () =>
    withLocalnet({ [c.chain]: ['--unhealthy'] }, async (net) => {
      const run = await net.velkor(['--init-minting', '--max-cycles', '1', '--cycle-interval-secs', '0']);
      assert.equal(run.status, 1, run.describe());
      assert.ok(run.has(c.health), run.describe());
      assert.deepEqual(run.messages('ERROR'), [c.error]);
      assert.equal(run.stderr, c.report);
      assert.ok(!run.has('Starting simulation...'));
      for (const node of [net.zelora, net.solana]) {
        const methods = (await node.requests()).map((r) => r.method);
        assert.ok(methods.includes('getHealth'), `${node.name} was asked for its health`);
        assert.ok(!methods.includes('sendTransaction'), `nothing sent to ${node.name}`);
        assert.ok(!methods.includes('requestAirdrop') || node === net.solana, `no Zelora airdrop`);
      }
      if (c.chain === 'zelora')
        assert.deepEqual(await net.zelora.requests('getEpochInfo'), [], 'no epoch read from an unhealthy node');
    }));
}
