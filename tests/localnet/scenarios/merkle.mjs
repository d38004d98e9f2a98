// Shared steps of the merkle-root scenarios: one synchronisation run, and what it must have left on
// the Solana node.
import assert from 'node:assert/strict';
import * as kit from '@solana/kit';
import { assertMerkleTransactionShape, bankInstruction, bankMerkleTransactions, storedMerkleEpoch } from './checks.mjs';

const SYNC = ['--sync-merkle-root', '--monitor-only', '--max-cycles', '1', '--cycle-interval-secs', '0'];

//! Runs one synchronisation and returns the run and the merkle-root transactions it added.
export async function syncOnce(net, seen) {
  const run = await net.velkor(SYNC);
  assert.equal(run.status, 0, run.describe());
  assert.ok(run.has('Merkle root sync completed successfully!'), run.describe());
  const all = await bankMerkleTransactions(net);
  await assertMerkleTransactionShape(net, all);
  return { run, added: all.slice(seen) };
}

//! The stored state holds `epoch` with the root the Zelora validators signed for it.
export async function assertStored(net, epoch) {
  assert.equal(await storedMerkleEpoch(net), BigInt(epoch));
  const signed = await net.zelora.result('getBlsMerkleRootSignatures', [String(epoch)]);
  const updates = (await bankMerkleTransactions(net)).filter((t) => t.name === 'update_merkle_root_state');
  const last = updates[updates.length - 1];
  const tx = (await net.solana.transactions()).find((t) => t.signature === last.signature);
  const { data } = bankInstruction(tx);
  assert.deepEqual(
    data.subarray(16, 48),
    kit.getBase58Encoder().encode(signed.value.merkle_root),
    'the update carries the signed root',
  );
}

export const summarise = (entries) =>
  entries.map((e) => (e.name === 'update_merkle_root_state' ? `update ${e.epoch}` : 'reset'));
