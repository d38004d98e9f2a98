// BLS signatures on BN254 for the local stand-in nodes, in velkor's point formats:
//   G1 (signatures) compressed: 32 bytes, x big-endian with flags in byte 0
//   G2 (public keys) compressed: 64 bytes, x.c1 || x.c0 big-endian with flags in byte 0
//   flags: 0x80 y is the larger root (G1: as integers; G2: c1 compared first, then c0),
//          0x40 the point at infinity; the identity is written as all zero bytes.
// A signature is sk * hashToG1(msg); it verifies when e(sig, G2 generator) == e(hashToG1(msg), pk).
// The curve arithmetic and the pairing come from @noble/curves; the byte forms are built here.
import { bn254 } from '@noble/curves/bn254.js';
import { sha256 } from '@noble/hashes/sha2.js';
import { bigFromBE, bigToBE, concat } from './bytes.mjs';

const G1 = bn254.G1.Point;
const G2 = bn254.G2.Point;
const Fp = bn254.fields.Fp;
const Fp2 = bn254.fields.Fp2;
const Fp12 = bn254.fields.Fp12;
const P = Fp.ORDER;
const R = bn254.fields.Fr.ORDER;
const FLAG_LARGER = 0x80;
const FLAG_INFINITY = 0x40;
const G2_B = Fp2.div(Fp2.fromBigTuple([3n, 0n]), Fp2.fromBigTuple([9n, 1n]));
const H2C_DOMAIN = new TextEncoder().encode('zelora-localnet-h2c');
const SK_DOMAIN = new TextEncoder().encode('zelora-localnet-bls-sk');

export { G1, G2, P, R };

function checkBytes(bytes, n, what) {
  if (!(bytes instanceof Uint8Array) || bytes.length !== n) throw new Error(`${what}: expected ${n} bytes`);
}

const g1Larger = (y) => y > Fp.neg(y);
function g2Larger(y) {
  const n = Fp2.neg(y);
  return y.c1 > n.c1 || (y.c1 === n.c1 && y.c0 > n.c0);
}
const isSquareFp = (v) => v === 0n || Fp.pow(v, (P - 1n) / 2n) === 1n;
const isSquareFp2 = (v) => isSquareFp(Fp.add(Fp.sqr(v.c0), Fp.sqr(v.c1)));

//! 32-byte compressed form of a G1 point (all zero for the identity).
export function compressG1(point) {
  if (point.is0()) return new Uint8Array(32);
  const { x, y } = point.toAffine();
  const out = bigToBE(x, 32);
  if (g1Larger(y)) out[0] |= FLAG_LARGER;
  return out;
}

//! 64-byte compressed form of a G2 point (all zero for the identity).
export function compressG2(point) {
  if (point.is0()) return new Uint8Array(64);
  const { x, y } = point.toAffine();
  const out = concat(bigToBE(x.c1, 32), bigToBE(x.c0, 32));
  if (g2Larger(y)) out[0] |= FLAG_LARGER;
  return out;
}

//! G1 point of a 32-byte compressed form; throws on a malformed one (no y, x >= p, both flags).
export function decompressG1(bytes) {
  checkBytes(bytes, 32, 'G1 point');
  if (bytes.every((b) => b === 0)) return G1.ZERO;
  const flags = bytes[0] & 0xc0;
  if (flags === 0xc0) throw new Error('G1 point: both flags set');
  const xb = Uint8Array.from(bytes);
  xb[0] &= 0x3f;
  const x = bigFromBE(xb);
  if (x >= P) throw new Error('G1 point: x not below p');
  if (flags === FLAG_INFINITY) return G1.ZERO;
  const rhs = Fp.add(Fp.mul(Fp.sqr(x), x), 3n);
  if (!isSquareFp(rhs)) throw new Error('G1 point: x has no y on the curve');
  let y = Fp.sqrt(rhs);
  if (g1Larger(y) !== (flags === FLAG_LARGER)) y = Fp.neg(y);
  return G1.fromAffine({ x, y });
}

//! G2 point of a 64-byte compressed form; throws on a malformed one. No subgroup test.
export function decompressG2(bytes) {
  checkBytes(bytes, 64, 'G2 point');
  if (bytes.every((b) => b === 0)) return G2.ZERO;
  const flags = bytes[0] & 0xc0;
  if (flags === 0xc0) throw new Error('G2 point: both flags set');
  const xb = Uint8Array.from(bytes);
  xb[0] &= 0x3f;
  const c1 = bigFromBE(xb.subarray(0, 32));
  const c0 = bigFromBE(xb.subarray(32, 64));
  if (c1 >= P || c0 >= P) throw new Error('G2 point: coordinate not below p');
  if (flags === FLAG_INFINITY) return G2.ZERO;
  const x = Fp2.fromBigTuple([c0, c1]);
  const rhs = Fp2.add(Fp2.mul(Fp2.sqr(x), x), G2_B);
  if (!isSquareFp2(rhs)) throw new Error('G2 point: x has no y on the twist');
  let y = Fp2.sqrt(rhs);
  if (g2Larger(y) !== (flags === FLAG_LARGER)) y = Fp2.neg(y);
  return G2.fromAffine({ x, y });
}

//! Try-and-increment hash: x = SHA-256(domain || counter u32 LE || msg) mod p until x^3+3 is a
//! square; y is the smaller root.
export function hashToG1(msg) {
  for (let counter = 0; ; counter++) {
    const c = new Uint8Array(4);
    new DataView(c.buffer).setUint32(0, counter, true);
    const x = bigFromBE(sha256(concat(H2C_DOMAIN, c, msg))) % P;
    const rhs = Fp.add(Fp.mul(Fp.sqr(x), x), 3n);
    if (!isSquareFp(rhs)) continue;
    let y = Fp.sqrt(rhs);
    if (g1Larger(y)) y = Fp.neg(y);
    return G1.fromAffine({ x, y });
  }
}

//! Secret scalar (1..r-1) derived from seed bytes: SHA-256(domain || seed) mod (r-1), plus 1.
export function secretKey(seedBytes) {
  return (bigFromBE(sha256(concat(SK_DOMAIN, seedBytes))) % (R - 1n)) + 1n;
}

//! 64-byte compressed public key of a secret scalar.
export function publicKey(sk) {
  return compressG2(G2.BASE.multiply(sk));
}

//! 32-byte compressed signature of msg.
export function sign(sk, msg) {
  return compressG1(hashToG1(msg).multiply(sk));
}

//! Sum of 64-byte compressed keys; throws on an empty list, a malformed key or one outside the
//! prime-order subgroup.
export function aggregatePublicKeys(keys) {
  if (keys.length === 0) throw new Error('no public keys');
  let sum = G2.ZERO;
  for (const k of keys) {
    const pt = decompressG2(k);
    if (!pt.is0() && !pt.isTorsionFree()) throw new Error('public key outside the subgroup');
    sum = sum.add(pt);
  }
  return compressG2(sum);
}

//! Sum of 32-byte compressed signatures; throws on an empty list or a malformed signature.
export function aggregateSignatures(sigs) {
  if (sigs.length === 0) throw new Error('no signatures');
  let sum = G1.ZERO;
  for (const s of sigs) sum = sum.add(decompressG1(s));
  return compressG1(sum);
}

//! True when aggSig32 is a signature of msg under aggPk64. Malformed points, the identity as key
//! or signature, and keys outside the subgroup give false; never throws.
export function verify(aggPk64, msg, aggSig32) {
  let pk, sig;
  try {
    pk = decompressG2(aggPk64);
    sig = decompressG1(aggSig32);
  } catch {
    return false;
  }
  if (pk.is0() || sig.is0() || !pk.isTorsionFree()) return false;
  // e(sig, G2) * e(-H(m), pk) == 1
  const res = bn254.pairingBatch([
    { g1: sig, g2: G2.BASE },
    { g1: hashToG1(msg).negate(), g2: pk },
  ]);
  return Fp12.eql(res, Fp12.ONE);
}
