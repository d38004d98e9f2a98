// Checks the shared BLS and merkle modules: point forms against tests/data/bn254.json (written by an
// independent generator), signing and verification, aggregation, and merkle proofs.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createHash } from 'node:crypto';
import * as bls from './bls.mjs';
import * as merkle from './merkle.mjs';

const vectors = JSON.parse(readFileSync(new URL('../../data/bn254.json', import.meta.url)));
const hex = (b) => Buffer.from(b).toString('hex');
const unhex = (h) => Uint8Array.from(Buffer.from(h, 'hex'));
const be = (v) => v.toString(16).padStart(64, '0');

test('G1 and G2 compressed forms match the vectors', () => {
  for (const p of vectors.g1.points) {
    const pt = bls.G1.BASE.multiply(BigInt(p.scalar));
    assert.equal(hex(bls.compressG1(pt)), p.compressed, `G1 scalar ${p.scalar}`);
    const { x, y } = bls.decompressG1(unhex(p.compressed)).toAffine();
    assert.equal(be(x) + be(y), p.uncompressed);
  }
  for (const p of vectors.g2.points) {
    const pt = bls.G2.BASE.multiply(BigInt(p.scalar));
    assert.equal(hex(bls.compressG2(pt)), p.compressed, `G2 scalar ${p.scalar}`);
    const { x, y } = bls.decompressG2(unhex(p.compressed)).toAffine();
    assert.equal(be(x.c1) + be(x.c0) + be(y.c1) + be(y.c0), p.uncompressed);
  }
});

test('decompression: identity forms and malformed points', () => {
  for (const c of vectors.g1.decompress_extra) assert.ok(bls.decompressG1(unhex(c.compressed)).is0(), c.name);
  for (const c of vectors.g2.decompress_extra) assert.ok(bls.decompressG2(unhex(c.compressed)).is0(), c.name);
  for (const c of vectors.g1.decompress_invalid)
    assert.throws(() => bls.decompressG1(unhex(c.compressed)), Error, c.name);
  for (const c of vectors.g2.decompress_invalid)
    assert.throws(() => bls.decompressG2(unhex(c.compressed)), Error, c.name);
  assert.throws(() => bls.decompressG1(new Uint8Array(31)));
  assert.throws(() => bls.decompressG2(new Uint8Array(65)));
});

test('aggregation matches the vectors for valid keys and every signature case', () => {
  const validKeyCases = ['single key', 'two keys', 'the same key twice', 'three keys', 'twenty keys'];
  for (const c of vectors.bls.pubkey_cases.filter((c) => validKeyCases.includes(c.name))) {
    assert.equal(hex(bls.aggregatePublicKeys(c.keys.map(unhex))), c.result, c.name);
  }
  for (const c of vectors.bls.signature_cases) {
    if (c.error) assert.throws(() => bls.aggregateSignatures(c.signatures.map(unhex)), Error, c.name);
    else assert.equal(hex(bls.aggregateSignatures(c.signatures.map(unhex))), c.result, c.name);
  }
  assert.throws(() => bls.aggregatePublicKeys([]));
  assert.throws(() =>
    bls.aggregatePublicKeys([unhex(vectors.g2.outside_subgroup[0].compressed), unhex(vectors.g2.points[2].compressed)]),
  );
});

test('hashToG1 follows try-and-increment with the smaller root', () => {
  const msg = new TextEncoder().encode('abc');
  // Independent recomputation of the first counter whose x has a root, with node:crypto.
  const P = BigInt('0x' + vectors.p);
  const pow = (b, e) => {
    let r = 1n;
    b %= P;
    for (; e > 0n; e >>= 1n, b = (b * b) % P) if (e & 1n) r = (r * b) % P;
    return r;
  };
  let x;
  for (let c = 0; ; c++) {
    const ctr = Buffer.alloc(4);
    ctr.writeUInt32LE(c);
    x =
      BigInt(
        '0x' +
          createHash('sha256')
            .update(Buffer.concat([Buffer.from('zelora-localnet-h2c'), ctr, msg]))
            .digest('hex'),
      ) % P;
    if (pow((x * x * x + 3n) % P, (P - 1n) / 2n) === 1n) break;
  }
  const pt = bls.hashToG1(msg).toAffine();
  assert.equal(pt.x, x);
  assert.ok(pt.y <= P - pt.y, 'smaller root');
  assert.equal((pt.y * pt.y) % P, (x * x * x + 3n) % P);
});

test('signatures verify only for the right key and message', () => {
  const sks = [1, 2, 3, 4].map((i) => bls.secretKey(Uint8Array.of(i)));
  const pks = sks.map(bls.publicKey);
  const msg = new TextEncoder().encode('withdraw 5');
  const sigs = sks.map((sk) => bls.sign(sk, msg));
  assert.ok(bls.verify(pks[0], msg, sigs[0]));
  const aggPk = bls.aggregatePublicKeys(pks);
  const aggSig = bls.aggregateSignatures(sigs);
  assert.ok(bls.verify(aggPk, msg, aggSig));
  const cases = [
    { name: 'other message', pk: aggPk, msg: new TextEncoder().encode('withdraw 6'), sig: aggSig },
    { name: 'one signature missing', pk: aggPk, msg, sig: bls.aggregateSignatures(sigs.slice(1)) },
    { name: 'one key missing', pk: bls.aggregatePublicKeys(pks.slice(1)), msg, sig: aggSig },
    { name: 'identity signature and key', pk: new Uint8Array(64), msg, sig: new Uint8Array(32) },
    { name: 'malformed signature', pk: aggPk, msg, sig: unhex(vectors.g1.decompress_invalid[5].compressed) },
    { name: 'key outside the subgroup', pk: unhex(vectors.g2.outside_subgroup[0].compressed), msg, sig: aggSig },
  ];
  for (const c of cases) assert.equal(bls.verify(c.pk, c.msg, c.sig), false, c.name);
  assert.notEqual(bls.secretKey(Uint8Array.of(1)), bls.secretKey(Uint8Array.of(2)));
});

test('merkle tree: known root and proofs of every leaf', () => {
  const sha = (...parts) =>
    createHash('sha256')
      .update(Buffer.concat(parts.map((p) => Buffer.from(p))))
      .digest();
  const keys = [7, 8, 9].map((b) => new Uint8Array(64).fill(b));
  const epochLe = Buffer.alloc(8);
  epochLe.writeBigUInt64LE(5n);
  const leaves = keys.map((k) => sha([0], epochLe, k));
  leaves.forEach((l, i) => assert.equal(hex(merkle.leafHash(5, keys[i])), l.toString('hex')));
  const n01 = sha([1], leaves[0], leaves[1]);
  const n22 = sha([1], leaves[2], leaves[2]);
  const root = sha([1], n01, n22);
  const tree = merkle.buildTree(leaves);
  assert.equal(hex(tree.root), root.toString('hex'));
  assert.deepEqual(tree.proof(2).map(hex), [leaves[2], n01].map(hex));
  for (let i = 0; i < 3; i++) assert.ok(merkle.verifyProof(leaves[i], i, tree.proof(i), tree.root), `leaf ${i}`);
  for (let size = 1; size <= 9; size++) {
    const ls = Array.from({ length: size }, (_, i) => merkle.leafHash(1, new Uint8Array(64).fill(i)));
    const t = merkle.buildTree(ls);
    for (let i = 0; i < size; i++)
      assert.ok(merkle.verifyProof(ls[i], i, t.proof(i), t.root), `size ${size} leaf ${i}`);
  }
  const bad = [
    { name: 'wrong index', leaf: leaves[0], index: 1, proof: tree.proof(0) },
    { name: 'index above the height', leaf: leaves[0], index: 4, proof: tree.proof(0) },
    { name: 'other leaf', leaf: leaves[1], index: 0, proof: tree.proof(0) },
    { name: 'short proof', leaf: leaves[0], index: 0, proof: tree.proof(0).slice(1) },
  ];
  for (const c of bad) assert.equal(merkle.verifyProof(c.leaf, c.index, c.proof, tree.root), false, c.name);
  assert.equal(
    hex(merkle.merkleRootMessage(5, root)),
    Buffer.concat([Buffer.from('zelora-merkle-root'), epochLe, root]).toString('hex'),
  );
});
