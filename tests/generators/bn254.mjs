// Writes tests/data/bn254.json: BN254 point vectors for the curves/bn254, alt-bn128-bls and BLS
// aggregation tests. @noble/curves does the curve arithmetic; the byte forms are built here from
// the raw affine coordinates:
//   G1 uncompressed: x || y (32-byte big-endian each); compressed: x with flags in byte 0
//   G2 uncompressed: x.c1 || x.c0 || y.c1 || y.c0; compressed: x.c1 || x.c0 with flags in byte 0
//   flags: 0x80 y is the larger root (G1: as integers; G2: c1 compared first, then c0), 0x40 the
//   point at infinity; the identity is written as all zero bytes.
// Run from tests/: node generators/bn254.mjs
import { writeFileSync } from 'node:fs';
import { bn254 } from '@noble/curves/bn254.js';
import { sha256 } from '@noble/hashes/sha2.js';

const G1 = bn254.G1.Point;
const G2 = bn254.G2.Point;
const Fp = bn254.fields.Fp;
const Fp2 = bn254.fields.Fp2;
const P = Fp.ORDER;
const N = bn254.fields.Fr.ORDER;

// Deterministic "random" numbers: SHA-256 of a label and a counter.
let counter = 0;
function random(modulus) {
    const h = sha256(new TextEncoder().encode(`velkor-bn254-${counter++}`));
    let v = 0n;
    for (const b of h) v = (v << 8n) | BigInt(b);
    return v % modulus;
}

const be32 = (v) => v.toString(16).padStart(64, '0');
const zeros = (n) => '00'.repeat(n);
const withFlag = (hex, flag) => (parseInt(hex.slice(0, 2), 16) | flag).toString(16).padStart(2, '0') + hex.slice(2);
const clearTop = (hex) => (parseInt(hex.slice(0, 2), 16) & 0x3f).toString(16).padStart(2, '0') + hex.slice(2);

function g1Larger(y) {
    return y > Fp.neg(y);
}
function g2Larger(y) {
    const n = Fp2.neg(y);
    return y.c1 > n.c1 || (y.c1 === n.c1 && y.c0 > n.c0);
}

function g1Uncompressed(pt) {
    if (pt.is0()) return zeros(64);
    const { x, y } = pt.toAffine();
    return be32(x) + be32(y);
}
function g1Compressed(pt) {
    if (pt.is0()) return zeros(32);
    const { x, y } = pt.toAffine();
    return withFlag(be32(x), g1Larger(y) ? 0x80 : 0);
}
function g2UncompressedXY(x, y) {
    return be32(x.c1) + be32(x.c0) + be32(y.c1) + be32(y.c0);
}
function g2CompressedXY(x, y) {
    return withFlag(be32(x.c1) + be32(x.c0), g2Larger(y) ? 0x80 : 0);
}
function g2Uncompressed(pt) {
    if (pt.is0()) return zeros(128);
    const { x, y } = pt.toAffine();
    return g2UncompressedXY(x, y);
}
function g2Compressed(pt) {
    if (pt.is0()) return zeros(64);
    const { x, y } = pt.toAffine();
    return g2CompressedXY(x, y);
}

const isSquareFp = (v) => v === 0n || Fp.pow(v, (P - 1n) / 2n) === 1n;
// An Fp2 element is a square exactly when its norm is a square in Fp.
const isSquareFp2 = (v) => isSquareFp(Fp.add(Fp.sqr(v.c0), Fp.sqr(v.c1)));
const g1Rhs = (x) => Fp.add(Fp.mul(Fp.sqr(x), x), 3n);
const G2_B = Fp2.div(Fp2.fromBigTuple([3n, 0n]), Fp2.fromBigTuple([9n, 1n]));
const g2Rhs = (x) => Fp2.add(Fp2.mul(Fp2.sqr(x), x), G2_B);

// ---- G1 ----
const g1Points = [];
for (let i = 0; i < 12; i++) {
    const k = i === 0 ? 1n : random(N);
    for (const s of [k, N - k]) {
        const pt = G1.BASE.multiply(s);
        g1Points.push({ scalar: s.toString(), uncompressed: g1Uncompressed(pt), compressed: g1Compressed(pt) });
    }
}

const g1Sums = [];
for (let i = 0; i < 8; i++) {
    const a = G1.BASE.multiply(random(N));
    const b = G1.BASE.multiply(random(N));
    g1Sums.push({ a: g1Uncompressed(a), b: g1Uncompressed(b), sum: g1Uncompressed(a.add(b)) });
}
{
    const a = G1.BASE.multiply(random(N));
    g1Sums.push({ a: g1Uncompressed(a), b: g1Uncompressed(a), sum: g1Uncompressed(a.double()) });
    g1Sums.push({ a: g1Uncompressed(a), b: g1Uncompressed(a.negate()), sum: zeros(64) });
    g1Sums.push({ a: g1Uncompressed(a), b: zeros(64), sum: g1Uncompressed(a) });
    g1Sums.push({ a: zeros(64), b: zeros(64), sum: zeros(64) });
}

let g1NonResidueX = 1n;
while (isSquareFp(g1Rhs(g1NonResidueX))) g1NonResidueX++;
let g1OffCurve;
{
    // Coordinates below p that do not satisfy y^2 = x^3 + 3; the compressed form keeps y's root flag.
    const x = 5n;
    let y = random(P);
    while (Fp.sqr(y) === g1Rhs(x)) y = random(P);
    g1OffCurve = { uncompressed: be32(x) + be32(y), compressed: withFlag(be32(x), g1Larger(y) ? 0x80 : 0) };
}
const g1Base = g1Points[2];
const g1DecompressExtra = [
    { name: 'all zero is the identity', compressed: zeros(32), uncompressed: zeros(64) },
    { name: 'infinity flag', compressed: withFlag(zeros(32), 0x40), uncompressed: zeros(64) },
    { name: 'infinity flag with x', compressed: withFlag(be32(7n), 0x40), uncompressed: zeros(64) },
];
const g1DecompressInvalid = [
    { name: 'both flags', compressed: withFlag(clearTop(g1Base.compressed), 0xc0) },
    { name: 'x equal to p', compressed: be32(P) },
    { name: 'x equal to p with root flag', compressed: withFlag(be32(P), 0x80) },
    { name: 'x above p', compressed: be32(P + 1n) },
    { name: 'x the largest value below the flags', compressed: be32((1n << 254n) - 1n) },
    { name: 'x without a root', compressed: be32(g1NonResidueX) },
    { name: 'x zero with the root flag', compressed: withFlag(zeros(32), 0x80) },
];
const g1CompressExtra = [
    {
        name: 'point not on the curve keeps the root flag of its y',
        uncompressed: g1OffCurve.uncompressed,
        compressed: g1OffCurve.compressed,
    },
    {
        name: 'infinity flag in y',
        uncompressed: be32(5n) + withFlag(zeros(32), 0x40),
        compressed: withFlag(zeros(32), 0x40),
    },
    // y's top bits are flags to the reader: a stray 0x80 is cleared, leaving the point as it was
    {
        name: 'larger-root flag in y is ignored',
        uncompressed: g1Base.uncompressed.slice(0, 64) + withFlag(g1Base.uncompressed.slice(64), 0x80),
        compressed: g1Base.compressed,
    },
];
const g1CompressInvalid = [
    { name: 'x equal to p', uncompressed: be32(P) + be32(1n) },
    { name: 'y equal to p', uncompressed: be32(1n) + be32(P) },
    { name: 'both flags in y', uncompressed: be32(1n) + withFlag(be32(2n), 0xc0) },
];
const g1AddInvalid = [
    { name: 'first point not on the curve', input: g1OffCurve.uncompressed + g1Base.uncompressed },
    { name: 'second point not on the curve', input: g1Base.uncompressed + g1OffCurve.uncompressed },
    { name: 'x equal to p', input: be32(P) + be32(2n) },
    {
        name: 'both flags in y',
        input: g1Base.uncompressed.slice(0, 64) + withFlag(g1Base.uncompressed.slice(64), 0xc0),
    },
];

// ---- G2 ----
const g2Points = [];
for (let i = 0; i < 12; i++) {
    const k = i === 0 ? 1n : random(N);
    for (const s of [k, N - k]) {
        const pt = G2.BASE.multiply(s);
        g2Points.push({ scalar: s.toString(), uncompressed: g2Uncompressed(pt), compressed: g2Compressed(pt) });
    }
}
const g2Sums = [];
for (let i = 0; i < 8; i++) {
    const a = G2.BASE.multiply(random(N));
    const b = G2.BASE.multiply(random(N));
    g2Sums.push({ a: g2Uncompressed(a), b: g2Uncompressed(b), sum: g2Uncompressed(a.add(b)) });
}
{
    const a = G2.BASE.multiply(random(N));
    g2Sums.push({ a: g2Uncompressed(a), b: g2Uncompressed(a), sum: g2Uncompressed(a.double()) });
    g2Sums.push({ a: g2Uncompressed(a), b: g2Uncompressed(a.negate()), sum: zeros(128) });
}

// Points on the twist outside the prime-order subgroup: an x whose y exists, not multiplied by the
// cofactor.
const g2OutsideSubgroup = [];
for (let c = 1n; g2OutsideSubgroup.length < 3; c++) {
    const x = Fp2.fromBigTuple([c, 1n]);
    const rhs = g2Rhs(x);
    if (!isSquareFp2(rhs)) continue;
    const y = Fp2.sqrt(rhs);
    const pt = G2.fromAffine({ x, y });
    if (pt.isTorsionFree()) continue;
    if (!Fp2.eql(Fp2.sqr(y), rhs)) throw new Error('bad root');
    g2OutsideSubgroup.push({ uncompressed: g2UncompressedXY(x, y), compressed: g2CompressedXY(x, y) });
    const ny = Fp2.neg(y);
    g2OutsideSubgroup.push({ uncompressed: g2UncompressedXY(x, ny), compressed: g2CompressedXY(x, ny) });
}
let g2NonResidueX = Fp2.fromBigTuple([1n, 1n]);
while (isSquareFp2(g2Rhs(g2NonResidueX))) g2NonResidueX = Fp2.add(g2NonResidueX, Fp2.ONE);
const g2X0Square = isSquareFp2(G2_B);

const g2Base = g2Points[2];
const g2DecompressExtra = [
    { name: 'all zero is the identity', compressed: zeros(64), uncompressed: zeros(128) },
    { name: 'infinity flag', compressed: withFlag(zeros(64), 0x40), uncompressed: zeros(128) },
    { name: 'infinity flag with x', compressed: withFlag(be32(3n) + be32(7n), 0x40), uncompressed: zeros(128) },
];
const g2DecompressInvalid = [
    { name: 'both flags', compressed: withFlag(clearTop(g2Base.compressed), 0xc0) },
    { name: 'x.c1 equal to p', compressed: be32(P) + be32(1n) },
    { name: 'x.c0 equal to p', compressed: be32(1n) + be32(P) },
    { name: 'x.c1 the largest value below the flags', compressed: be32((1n << 254n) - 1n) + be32(0n) },
    { name: 'x without a root', compressed: be32(g2NonResidueX.c1) + be32(g2NonResidueX.c0) },
    {
        name: 'x without a root, root flag',
        compressed: withFlag(be32(g2NonResidueX.c1) + be32(g2NonResidueX.c0), 0x80),
    },
];
const g2CompressExtra = [
    {
        name: 'infinity flag in y',
        uncompressed: be32(1n) + be32(2n) + withFlag(zeros(32), 0x40) + zeros(32),
        compressed: withFlag(zeros(64), 0x40),
    },
];
const g2CompressInvalid = [
    { name: 'x.c0 equal to p', uncompressed: be32(1n) + be32(P) + be32(1n) + be32(1n) },
    { name: 'y.c0 equal to p', uncompressed: be32(1n) + be32(1n) + be32(1n) + be32(P) },
    { name: 'both flags in y', uncompressed: be32(1n) + be32(1n) + withFlag(be32(1n), 0xc0) + be32(1n) },
];

// ---- BLS aggregation cases ----
const key = (s) => g2Compressed(G2.BASE.multiply(s));
const sig = (s) => g1Compressed(G1.BASE.multiply(s));
const [k, l, m] = [random(N), random(N), random(N)];
const K = key(k),
    L = key(l),
    M = key(m),
    NEG_K = key(N - k);
const OUT = g2OutsideSubgroup[0].compressed;
const Z64 = zeros(64);
const INF64 = withFlag(zeros(64), 0x40);
const BAD_X_KEY = be32(P) + be32(0n);
const NO_ROOT_KEY = g2DecompressInvalid[4].compressed;
const many = Array.from({ length: 20 }, () => random(N));
const pubkeyCases = [
    { name: 'empty list', keys: [], error: 'InvalidPublicKey' },
    { name: 'single key', keys: [K], result: K },
    { name: 'single key in the infinity form', keys: [INF64], result: Z64 },
    { name: 'single all-zero key', keys: [Z64], result: Z64 },
    { name: 'single key outside the subgroup is accepted', keys: [OUT], result: OUT },
    { name: 'two keys', keys: [K, L], result: g2Compressed(G2.BASE.multiply(k + l)) },
    { name: 'the same key twice', keys: [K, K], result: g2Compressed(G2.BASE.multiply(2n * k)) },
    { name: 'three keys', keys: [K, L, M], result: g2Compressed(G2.BASE.multiply(k + l + m)) },
    {
        name: 'twenty keys',
        keys: many.map(key),
        result: g2Compressed(G2.BASE.multiply(many.reduce((a, b) => a + b, 0n) % N)),
    },
    { name: 'all-zero key second', keys: [K, Z64], error: 'InvalidPublicKey' },
    { name: 'all-zero key first', keys: [Z64, K], error: 'InvalidPublicKey' },
    { name: 'infinity-form key second', keys: [K, INF64], error: 'InvalidPublicKey' },
    { name: 'key outside the subgroup second', keys: [K, OUT], error: 'InvalidPublicKey' },
    { name: 'key outside the subgroup first', keys: [OUT, K], error: 'InvalidPublicKey' },
    { name: 'key and its negation', keys: [K, NEG_K], result: Z64 },
    { name: 'key, negation, then another key', keys: [K, NEG_K, L], error: 'InvalidPublicKey' },
    { name: 'key, another key, then the negation', keys: [K, L, NEG_K], result: L },
    { name: 'single key with x at p', keys: [BAD_X_KEY], error: 'InvalidPublicKey' },
    { name: 'single key without a root', keys: [NO_ROOT_KEY], error: 'InvalidPublicKey' },
    { name: 'undecodable key after valid ones', keys: [K, L, NO_ROOT_KEY], error: 'InvalidPublicKey' },
    { name: 'both flags', keys: [withFlag(clearTop(K), 0xc0)], error: 'InvalidPublicKey' },
];
const [s, t, u] = [random(N), random(N), random(N)];
const S = sig(s),
    T = sig(t),
    U = sig(u),
    NEG_S = sig(N - s);
const Z32 = zeros(32);
const sum3 = sig((s + t + u) % N);
const manySigs = Array.from({ length: 20 }, () => random(N));
const signatureCases = [
    { name: 'empty list', signatures: [], error: 'InvalidSignature' },
    { name: 'single signature', signatures: [S], result: S },
    { name: 'single signature in the infinity form', signatures: [withFlag(Z32, 0x40)], result: Z32 },
    { name: 'signature and all zero', signatures: [S, Z32], result: S },
    { name: 'all zero and signature', signatures: [Z32, S], result: S },
    { name: 'infinity form among others', signatures: [S, withFlag(Z32, 0x40), T], result: sig((s + t) % N) },
    { name: 'signature and its negation', signatures: [S, NEG_S], result: Z32 },
    { name: 'signature, negation, another', signatures: [S, NEG_S, T], result: T },
    { name: 'three signatures', signatures: [S, T, U], result: sum3 },
    { name: 'three signatures reordered', signatures: [U, S, T], result: sum3 },
    { name: 'the same signature twice', signatures: [S, S], result: sig((2n * s) % N) },
    { name: 'twenty signatures', signatures: manySigs.map(sig), result: sig(manySigs.reduce((a, b) => a + b, 0n) % N) },
    { name: 'x at p', signatures: [S, be32(P)], error: 'InvalidSignature' },
    { name: 'x without a root', signatures: [S, be32(g1NonResidueX)], error: 'InvalidSignature' },
    { name: 'x zero with the root flag', signatures: [withFlag(Z32, 0x80)], error: 'InvalidSignature' },
    { name: 'both flags', signatures: [withFlag(clearTop(S), 0xc0)], error: 'InvalidSignature' },
];

const out = {
    generator: 'tests/generators/bn254.mjs (@noble/curves bn254)',
    p: be32(P),
    g1: {
        points: g1Points,
        sums: g1Sums,
        decompress_extra: g1DecompressExtra,
        decompress_invalid: g1DecompressInvalid,
        compress_extra: g1CompressExtra,
        compress_invalid: g1CompressInvalid,
        add_invalid: g1AddInvalid,
    },
    g2: {
        points: g2Points,
        sums: g2Sums,
        outside_subgroup: g2OutsideSubgroup,
        x_zero_is_on_twist: g2X0Square,
        decompress_extra: g2DecompressExtra,
        decompress_invalid: g2DecompressInvalid,
        compress_extra: g2CompressExtra,
        compress_invalid: g2CompressInvalid,
    },
    bls: { pubkey_cases: pubkeyCases, signature_cases: signatureCases },
};
const path = new URL('../data/bn254.json', import.meta.url);
writeFileSync(path, JSON.stringify(out, null, 1) + '\n');
console.log(`wrote ${path.pathname}`);
