// Validator merkle tree of the local stand-in nodes.
//   leafHash(epoch, key64) = sha256(0x00 || epoch u64 LE || key64)
//   nodeHash(l, r)         = sha256(0x01 || l || r); an odd node at a level is paired with itself
//   proof: sibling hashes bottom-up; bit i of the leaf index = 1 means the node is the right child at
//   level i.
// An epoch's tree: leaf 0 = the aggregate public key of the validator set, leaves 1..n = each
// validator's public key. The validators sign merkleRootMessage(epoch, root).
import { sha256 } from '@noble/hashes/sha2.js';
import { concat, equal, u64le } from './bytes.mjs';

//! Leaf hash of a 64-byte BLS public key in an epoch's tree.
export function leafHash(epoch, key64) {
  if (key64.length !== 64) throw new Error('leaf key: expected 64 bytes');
  return sha256(concat(Uint8Array.of(0), u64le(epoch), key64));
}

//! Hash of an inner node.
function nodeHash(l, r) {
  return sha256(concat(Uint8Array.of(1), l, r));
}

//! Tree over leaf hashes: {root, proof(index) -> siblings bottom-up}. A single leaf is its own root.
export function buildTree(leaves) {
  if (leaves.length === 0) throw new Error('merkle tree: no leaves');
  const levels = [leaves.map((l) => Uint8Array.from(l))];
  while (levels.at(-1).length > 1) {
    const level = levels.at(-1);
    const next = [];
    for (let i = 0; i < level.length; i += 2) next.push(nodeHash(level[i], level[i + 1] ?? level[i]));
    levels.push(next);
  }
  return {
    root: levels.at(-1)[0],
    proof(index) {
      if (!Number.isInteger(index) || index < 0 || index >= leaves.length)
        throw new Error('merkle tree: index out of range');
      const out = [];
      for (let lv = 0, i = index; lv < levels.length - 1; lv++, i >>= 1) {
        const level = levels[lv];
        const sib = i ^ 1;
        out.push(sib < level.length ? level[sib] : level[i]);
      }
      return out;
    },
  };
}

//! True when the proof leads from leaf (a leaf hash) at index to root. Index bits above the proof's
//! height make it false.
export function verifyProof(leaf, index, proof, root) {
  let i = BigInt(index);
  if (i < 0n || i >> BigInt(proof.length) !== 0n) return false;
  let h = leaf;
  for (const sib of proof) {
    if (sib.length !== 32) return false;
    h = i & 1n ? nodeHash(sib, h) : nodeHash(h, sib);
    i >>= 1n;
  }
  return equal(h, root);
}

//! Leaves of an epoch's validator tree: the aggregate key first, then each validator's key.
export function validatorLeaves(epoch, aggregateKey, keys) {
  return [aggregateKey, ...keys].map((k) => leafHash(epoch, k));
}

//! The message the validators sign for an epoch's root: "zelora-merkle-root" || epoch u64 LE || root.
export function merkleRootMessage(epoch, root) {
  if (root.length !== 32) throw new Error('merkle root: expected 32 bytes');
  return concat(new TextEncoder().encode('zelora-merkle-root'), u64le(epoch), root);
}
