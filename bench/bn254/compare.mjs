// The operations of bench_bn254 on @noble/curves, timed in this process, printed beside the C++
// figures: node compare.mjs <google-benchmark JSON of bench_bn254>
//
// noble has no byte encoding for bn254 points, so decompression is built here from its field
// operations: x from the big-endian bytes, y = sqrt(x^3 + b), the root chosen by the 0x80 flag.
// Aggregation does what the C++ side does: decompress every key, and with two or more keys require
// each to be a non-identity point of the prime-order subgroup; sum left to right; compress.
import { readFileSync } from 'node:fs';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { dirname, join } from 'node:path';

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const { bn254 } = await import(pathToFileURL(join(root, 'tests/node_modules/@noble/curves/bn254.js')).href);

const G1 = bn254.G1.Point;
const G2 = bn254.G2.Point;
const Fp = bn254.fields.Fp;
const Fp2 = bn254.fields.Fp2;
const N = bn254.fields.Fr.ORDER;
const G2_B = Fp2.div(Fp2.fromBigTuple([3n, 0n]), Fp2.fromBigTuple([9n, 1n]));

const toBig = (bytes, from, to) => {
  let v = 0n;
  for (let i = from; i < to; i++) v = (v << 8n) | BigInt(bytes[i]);
  return v;
};
const toBytes = (v, out, at) => {
  for (let i = 31; i >= 0; i--, v >>= 8n) out[at + i] = Number(v & 0xffn);
};
const g1Larger = (y) => y > Fp.neg(y);
const g2Larger = (y) => {
  const n = Fp2.neg(y);
  return y.c1 > n.c1 || (y.c1 === n.c1 && y.c0 > n.c0);
};

function g1Compress(pt) {
  const out = new Uint8Array(32);
  if (pt.is0()) return out;
  const { x, y } = pt.toAffine();
  toBytes(x, out, 0);
  if (g1Larger(y)) out[0] |= 0x80;
  return out;
}
function g2Compress(pt) {
  const out = new Uint8Array(64);
  if (pt.is0()) return out;
  const { x, y } = pt.toAffine();
  toBytes(x.c1, out, 0);
  toBytes(x.c0, out, 32);
  if (g2Larger(y)) out[0] |= 0x80;
  return out;
}
function g1Decompress(bytes) {
  if (bytes.every((b) => b === 0)) return G1.ZERO;
  const flags = bytes[0] & 0xc0;
  if (flags === 0xc0) throw new Error('both flags');
  if (flags === 0x40) return G1.ZERO;
  const x = toBig(bytes, 0, 32) & ((1n << 254n) - 1n);
  if (x >= Fp.ORDER) throw new Error('x too large');
  let y = Fp.sqrt(Fp.add(Fp.mul(Fp.sqr(x), x), 3n));
  if (g1Larger(y) !== (flags === 0x80)) y = Fp.neg(y);
  return G1.fromAffine({ x, y });
}
function g2Decompress(bytes) {
  if (bytes.every((b) => b === 0)) return G2.ZERO;
  const flags = bytes[0] & 0xc0;
  if (flags === 0xc0) throw new Error('both flags');
  if (flags === 0x40) return G2.ZERO;
  const c1 = toBig(bytes, 0, 32) & ((1n << 254n) - 1n);
  const c0 = toBig(bytes, 32, 64);
  if (c1 >= Fp.ORDER || c0 >= Fp.ORDER) throw new Error('x too large');
  const x = Fp2.fromBigTuple([c0, c1]);
  const rhs = Fp2.add(Fp2.mul(Fp2.sqr(x), x), G2_B);
  let y = Fp2.sqrt(rhs);
  if (!Fp2.eql(Fp2.sqr(y), rhs)) throw new Error('no root');
  if (g2Larger(y) !== (flags === 0x80)) y = Fp2.neg(y);
  return G2.fromAffine({ x, y });
}
function g2Uncompressed(pt) {
  const out = new Uint8Array(128);
  const { x, y } = pt.toAffine();
  toBytes(x.c1, out, 0);
  toBytes(x.c0, out, 32);
  toBytes(y.c1, out, 64);
  toBytes(y.c0, out, 96);
  return out;
}
function g1Uncompressed(pt) {
  const out = new Uint8Array(64);
  const { x, y } = pt.toAffine();
  toBytes(x, out, 0);
  toBytes(y, out, 32);
  return out;
}

function aggregatePubkeys(keys) {
  if (keys.length === 0) throw new Error('InvalidPublicKey');
  if (keys.length === 1) return g2Compress(g2Decompress(keys[0]));
  let sum = G2.ZERO;
  keys.forEach((k, i) => {
    const p = g2Decompress(k);
    if (p.is0() || !p.isTorsionFree()) throw new Error('InvalidPublicKey');
    if (i > 0 && sum.is0()) throw new Error('InvalidPublicKey');
    sum = sum.add(p);
  });
  return g2Compress(sum);
}
function aggregateSignatures(sigs) {
  if (sigs.length === 0) throw new Error('InvalidSignature');
  let sum = G1.ZERO;
  for (const s of sigs) sum = sum.add(g1Decompress(s));
  return g1Compress(sum);
}

// Deterministic inputs: multiples of the generators.
let seed = 1n;
const scalar = () => (seed = (seed * 6364136223846793005n + 1442695040888963407n) % N);
const keys = Array.from({ length: 1000 }, () => g2Compress(G2.BASE.multiply(scalar())));
const sigs = Array.from({ length: 1000 }, () => g1Compress(G1.BASE.multiply(scalar())));
const points = keys.map(g2Decompress);

function time(fn, minMs = 1000, minRuns = 3) {
  fn(0); // warm up
  let runs = 0;
  const start = process.hrtime.bigint();
  let elapsed = 0;
  while (runs < minRuns || elapsed < minMs * 1e6) {
    fn(runs++);
    elapsed = Number(process.hrtime.bigint() - start);
  }
  return elapsed / runs; // ns per run
}

const noble = {
  BM_G1Decompress: time((i) => g1Uncompressed(g1Decompress(sigs[i % 1000]))),
  BM_G2Decompress: time((i) => g2Uncompressed(g2Decompress(keys[i % 1000]))),
  BM_G2SubgroupTest: time((i) => points[i % 1000].isTorsionFree()),
  'BM_AggregatePubkeys/100': time(() => aggregatePubkeys(keys.slice(0, 100))),
  'BM_AggregatePubkeys/1000': time(() => aggregatePubkeys(keys), 3000),
  'BM_AggregateSignatures/1000': time(() => aggregateSignatures(sigs)),
};

const toNs = { ns: 1, us: 1e3, ms: 1e6, s: 1e9 };
const cpp = {};
for (const b of JSON.parse(readFileSync(process.argv[2], 'utf8')).benchmarks) {
  if (b.run_type === 'aggregate' && b.aggregate_name !== 'median') continue;
  cpp[b.run_name ?? b.name] = b.real_time * toNs[b.time_unit];
}

const fmt = (ns) => (ns >= 1e6 ? `${(ns / 1e6).toFixed(2)} ms` : `${(ns / 1e3).toFixed(1)} us`);
console.log('operation                      velkor (C++)   @noble/curves   ratio');
for (const [name, ns] of Object.entries(noble)) {
  const c = cpp[name];
  const ratio = c ? `${(ns / c).toFixed(1)}x` : 'n/a';
  console.log(
    `${name.padEnd(30)} ${(c ? fmt(c) : 'n/a').padStart(12)}   ${fmt(ns).padStart(13)}   ${ratio.padStart(6)}`,
  );
}
