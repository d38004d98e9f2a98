// Byte helpers of the local stand-in nodes: joining and comparing byte arrays, little-endian
// integers, big integers from and to bytes, and hex text.

//! The parts one after another in a new Uint8Array.
export function concat(...parts) {
  const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
  let off = 0;
  for (const p of parts) {
    out.set(p, off);
    off += p.length;
  }
  return out;
}

//! True when the two byte arrays hold the same bytes.
export const equal = (a, b) => a.length === b.length && a.every((v, i) => v === b[i]);

//! 4 bytes, little-endian.
export function u32le(v) {
  const out = new Uint8Array(4);
  new DataView(out.buffer).setUint32(0, v, true);
  return out;
}

//! 8 bytes, little-endian; `v` a number or a bigint.
export function u64le(v) {
  const out = new Uint8Array(8);
  new DataView(out.buffer).setBigUint64(0, BigInt(v), true);
  return out;
}

//! The unsigned big-endian integer of the bytes.
export function bigFromBE(bytes) {
  let v = 0n;
  for (const b of bytes) v = (v << 8n) | BigInt(b);
  return v;
}

//! The unsigned little-endian integer of the bytes.
export function bigFromLE(bytes) {
  let v = 0n;
  for (let i = bytes.length - 1; i >= 0; i--) v = (v << 8n) | BigInt(bytes[i]);
  return v;
}

//! `v` as `n` big-endian bytes (its low 8n bits).
export function bigToBE(v, n) {
  const out = new Uint8Array(n);
  for (let i = n - 1; i >= 0; i--) {
    out[i] = Number(v & 0xffn);
    v >>= 8n;
  }
  return out;
}

//! Two lower-case hex digits per byte.
export const hex = (bytes) => Buffer.from(bytes).toString('hex');
