// Starts the Zelora stand-in, runs velkor's Zelora client against it (zelora_client_probe, path in
// argv[2]) and checks what the node received. Run from tests/.
import assert from 'node:assert/strict';
import { runProbe } from './lib/probe.mjs';
import { BANK, derive, key, startNode, utf8 } from './zelora-node/testkit.mjs';

await runProbe(
  process.argv[2],
  await startNode(['--slot-ms', '400']),
  (node) => node.stop(),
  async (output, node) => {
    const signature = /^signature (\S+)$/m.exec(output)[1];
    const [, owner, depositAddress] = /^owner (\S+) solana deposit address (\S+)$/m.exec(output);
    assert.equal(
      depositAddress,
      await derive(BANK, [utf8('deposit'), key(owner)]),
      'the deposit address rule, derived by @solana/kit',
    );
    const records = await node.records();
    const sent = records.find((r) => r.kind === 'transaction' && r.signature === signature);
    assert.ok(sent, 'the transfer is in the record');
    assert.equal(sent.instructions[0].decoded.name, 'transfer');
    assert.equal(sent.instructions[0].decoded.lamports, '1234');
    assert.deepEqual(sent.signers, [sent.feePayer]);
    const refused = records.find((r) => r.kind === 'transaction' && r.preflight === 'failed');
    assert.equal(refused.instructions[0].decoded.lamports, '50000000000');
    const methods = new Set(records.filter((r) => r.kind === 'request').map((r) => r.method));
    for (const m of [
      'getHealth',
      'getEpochInfo',
      'requestAirdrop',
      'getSignatureStatuses',
      'getAccountInfo',
      'getBlsMerkleProof',
    ])
      assert.ok(methods.has(m), m);
    console.log('zelora client probe: ok');
  },
);
