// Starts the Zelora stand-in, runs velkor's Zelora client against it (zelora_client_probe, path in
// argv[2]) and checks what the node received. Run from tests/.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { BANK, derive, key, startNode, utf8 } from './zelora-node/testkit.mjs';

const probe = process.argv[2];
const node = await startNode(['--slot-ms', '400']);
try {
  const output = await new Promise((resolve, reject) => {
    execFile(probe, [node.url], { timeout: 60_000 }, (error, stdout, stderr) => {
      process.stdout.write(stdout);
      process.stderr.write(stderr);
      if (error) reject(new Error(`probe failed: ${error.message}`));
      else resolve(stdout);
    });
  });
  const signature = /^signature (\S+)$/m.exec(output)[1];
  const [, owner, depositAddress] = /^owner (\S+) solana deposit address (\S+)$/m.exec(output);
  assert.equal(depositAddress, await derive(BANK, [utf8('deposit'), key(owner)]), 'the deposit address rule, derived by @solana/kit');
  const records = await node.records();
  const sent = records.find((r) => r.kind === 'transaction' && r.signature === signature);
  assert.ok(sent, 'the transfer is in the record');
  assert.equal(sent.instructions[0].decoded.name, 'transfer');
  assert.equal(sent.instructions[0].decoded.lamports, '1234');
  assert.deepEqual(sent.signers, [sent.feePayer]);
  const refused = records.find((r) => r.kind === 'transaction' && r.preflight === 'failed');
  assert.equal(refused.instructions[0].decoded.lamports, '50000000000');
  const methods = new Set(records.filter((r) => r.kind === 'request').map((r) => r.method));
  for (const m of ['getHealth', 'getEpochInfo', 'requestAirdrop', 'getSignatureStatuses', 'getAccountInfo', 'getBlsMerkleProof']) assert.ok(methods.has(m), m);
  console.log('zelora client probe: ok');
} finally {
  await node.stop();
}
