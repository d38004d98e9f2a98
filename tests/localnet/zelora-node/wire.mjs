// Zelora's wire format as this stand-in reads it: base58 texts, compact-u16 lengths, legacy messages
// and transactions whose signatures are typed (a compact-u16 length, a type byte, the payload; type 0
// is Ed25519 with a 64-byte payload). The encoder below is the stand-in's own, used by its tests.
import { ed25519 } from '@noble/curves/ed25519.js';

const ALPHABET = '123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz';
const DIGIT = new Map([...ALPHABET].map((c, i) => [c, i]));

export class WireError extends Error {}

//! Base58 text (Bitcoin alphabet) of bytes; each leading zero byte is a leading "1".
export function b58encode(bytes) {
  let zeros = 0;
  while (zeros < bytes.length && bytes[zeros] === 0) zeros++;
  const digits = [];
  for (let i = zeros; i < bytes.length; i++) {
    let carry = bytes[i];
    for (let j = 0; j < digits.length; j++) {
      carry += digits[j] << 8;
      digits[j] = carry % 58;
      carry = (carry / 58) | 0;
    }
    while (carry > 0) {
      digits.push(carry % 58);
      carry = (carry / 58) | 0;
    }
  }
  return (
    '1'.repeat(zeros) +
    digits
      .reverse()
      .map((d) => ALPHABET[d])
      .join('')
  );
}

//! Bytes of a base58 text; throws WireError on a character outside the alphabet.
export function b58decode(text) {
  if (typeof text !== 'string') throw new WireError('base58: not a text');
  let zeros = 0;
  while (zeros < text.length && text[zeros] === '1') zeros++;
  const bytes = [];
  for (let i = zeros; i < text.length; i++) {
    const d = DIGIT.get(text[i]);
    if (d === undefined) throw new WireError(`base58: invalid character at ${i}`);
    let carry = d;
    for (let j = 0; j < bytes.length; j++) {
      carry += bytes[j] * 58;
      bytes[j] = carry & 0xff;
      carry >>= 8;
    }
    while (carry > 0) {
      bytes.push(carry & 0xff);
      carry >>= 8;
    }
  }
  const out = new Uint8Array(zeros + bytes.length);
  out.set(bytes.reverse(), zeros);
  return out;
}

//! Bytes of a base58 text that must decode to exactly n bytes; throws WireError otherwise.
export function b58fixed(text, n, what = 'value') {
  if (typeof text !== 'string' || text.length > Math.ceil((n * 8) / Math.log2(58)))
    throw new WireError(`${what}: wrong size`);
  const out = b58decode(text);
  if (out.length !== n) throw new WireError(`${what}: wrong size`);
  return out;
}

//! The compact-u16 form of n (1 to 3 bytes, 7 bits per byte, low group first).
export function compactU16(n) {
  if (!Number.isInteger(n) || n < 0 || n > 0xffff) throw new WireError('length larger than u16');
  const out = [];
  for (;;) {
    const b = n & 0x7f;
    n >>= 7;
    if (n === 0) {
      out.push(b);
      return out;
    }
    out.push(b | 0x80);
  }
}

class Reader {
  constructor(bytes) {
    this.bytes = bytes;
    this.at = 0;
  }
  need(n, what) {
    if (this.at + n > this.bytes.length) throw new WireError(`transaction ends inside ${what}`);
  }
  u8(what) {
    this.need(1, what);
    return this.bytes[this.at++];
  }
  take(n, what) {
    this.need(n, what);
    const out = this.bytes.subarray(this.at, this.at + n);
    this.at += n;
    return out;
  }
  // compact-u16: at most 3 bytes, canonical (no zero high group), value <= 0xffff
  compact(what) {
    let value = 0;
    for (let i = 0; i < 3; i++) {
      const b = this.u8(what);
      const part = b & 0x7f;
      if (i === 2 && b > 0x03) throw new WireError(`${what}: compact length above u16`);
      if (i > 0 && b === 0) throw new WireError(`${what}: compact length not in its shortest form`);
      value |= part << (7 * i);
      if ((b & 0x80) === 0) return value;
    }
    throw new WireError(`${what}: compact length above u16`);
  }
}

//! Decodes a transaction's wire bytes into
//! {signatures: [{type, bytes}], message: {header, accountKeys, recentBlockhash, instructions}, messageBytes}.
//! Checks the structure only (lengths, indices, header counts); signatures are verified by verifySignatures.
export function decodeTransaction(bytes) {
  const r = new Reader(bytes);
  const sigCount = r.compact('signature count');
  const signatures = [];
  for (let i = 0; i < sigCount; i++) {
    const len = r.compact('signature length');
    if (len < 1) throw new WireError(`signature ${i}: empty typed signature`);
    const sig = r.take(len, `signature ${i}`);
    signatures.push({ type: sig[0], bytes: sig.subarray(1) });
  }
  const messageStart = r.at;
  const header = {
    numRequiredSignatures: r.u8('message header'),
    numReadonlySigned: r.u8('message header'),
    numReadonlyUnsigned: r.u8('message header'),
  };
  const keyCount = r.compact('account key count');
  const accountKeys = [];
  for (let i = 0; i < keyCount; i++) accountKeys.push(r.take(32, `account key ${i}`));
  const recentBlockhash = r.take(32, 'recent blockhash');
  const ixCount = r.compact('instruction count');
  const instructions = [];
  for (let i = 0; i < ixCount; i++) {
    const programIdIndex = r.u8(`instruction ${i}`);
    const accCount = r.compact(`instruction ${i} account count`);
    const accounts = [...r.take(accCount, `instruction ${i} accounts`)];
    const dataLen = r.compact(`instruction ${i} data length`);
    const data = r.take(dataLen, `instruction ${i} data`);
    instructions.push({ programIdIndex, accounts, data });
  }
  if (r.at !== bytes.length) throw new WireError(`${bytes.length - r.at} bytes after the message`);

  // sanitize
  const { numRequiredSignatures: nSig, numReadonlySigned: nRoS, numReadonlyUnsigned: nRoU } = header;
  if (nSig !== sigCount) throw new WireError(`${sigCount} signatures for ${nSig} required signers`);
  if (nSig === 0) throw new WireError('a transaction needs a fee payer signature');
  if (nRoS >= nSig) throw new WireError('the fee payer must be writable');
  if (nSig + nRoU > keyCount) throw new WireError('header counts exceed the account keys');
  const seen = new Set();
  for (const k of accountKeys) {
    const t = b58encode(k);
    if (seen.has(t)) throw new WireError(`account key ${t} listed twice`);
    seen.add(t);
  }
  instructions.forEach((ix, i) => {
    if (ix.programIdIndex >= keyCount) throw new WireError(`instruction ${i}: program index out of range`);
    if (ix.programIdIndex === 0) throw new WireError(`instruction ${i}: the fee payer cannot be a program`);
    for (const a of ix.accounts) if (a >= keyCount) throw new WireError(`instruction ${i}: account index out of range`);
  });
  return {
    signatures,
    message: { header, accountKeys, recentBlockhash, instructions },
    messageBytes: bytes.subarray(messageStart),
  };
}

//! Whether key i of a decoded message is a signer / writable.
export function isSigner(message, i) {
  return i < message.header.numRequiredSignatures;
}
export function isWritable(message, i) {
  const { numRequiredSignatures: s, numReadonlySigned: rs, numReadonlyUnsigned: ru } = message.header;
  if (i < s) return i < s - rs;
  return i < message.accountKeys.length - ru;
}

//! Index of the first signature that is not a valid type-0 Ed25519 signature of the message by its
//! signer key, or -1 when all verify.
export function firstBadSignature(tx) {
  for (let i = 0; i < tx.signatures.length; i++) {
    const s = tx.signatures[i];
    if (s.type !== 0 || s.bytes.length !== 64) return i;
    let ok = false;
    try {
      ok = ed25519.verify(s.bytes, tx.messageBytes, tx.message.accountKeys[i], { zip215: false });
    } catch {
      ok = false;
    }
    if (!ok) return i;
  }
  return -1;
}

// ---- encoding (the stand-in's own, for tests and tools) ----

function compareKeys(a, b) {
  for (let i = 0; i < 32; i++) if (a[i] !== b[i]) return a[i] - b[i];
  return 0;
}

//! Compiles instructions [{programId: bytes32, accounts: [{pubkey, isSigner, isWritable}], data}] with a
//! fee payer into the legacy message's wire bytes.
export function compileMessage(instructions, payer, blockhash) {
  const flags = new Map();
  const entry = (key) => {
    const t = b58encode(key);
    if (!flags.has(t)) flags.set(t, { key, signer: false, writable: false });
    return flags.get(t);
  };
  for (const ix of instructions) {
    entry(ix.programId);
    for (const a of ix.accounts) {
      const e = entry(a.pubkey);
      e.signer ||= a.isSigner;
      e.writable ||= a.isWritable;
    }
  }
  const payerText = b58encode(payer);
  flags.delete(payerText);
  const groups = [[], [], [], []];
  for (const e of flags.values()) groups[e.signer ? (e.writable ? 0 : 1) : e.writable ? 2 : 3].push(e.key);
  for (const g of groups) g.sort(compareKeys);
  const keys = [payer, ...groups[0], ...groups[1], ...groups[2], ...groups[3]];
  const index = new Map(keys.map((k, i) => [b58encode(k), i]));
  const out = [1 + groups[0].length + groups[1].length, groups[1].length, groups[3].length];
  out.push(...compactU16(keys.length));
  for (const k of keys) out.push(...k);
  out.push(...blockhash);
  out.push(...compactU16(instructions.length));
  for (const ix of instructions) {
    out.push(index.get(b58encode(ix.programId)));
    out.push(...compactU16(ix.accounts.length));
    for (const a of ix.accounts) out.push(index.get(b58encode(a.pubkey)));
    out.push(...compactU16(ix.data.length));
    out.push(...ix.data);
  }
  return { bytes: Uint8Array.from(out), signerKeys: keys.slice(0, out[0]) };
}

//! Signed wire bytes: each signer is {secret: 32-byte seed}; signers are matched to the signer keys.
export function signTransaction(messageBytes, signerKeys, secrets) {
  const bySigner = new Map(secrets.map((s) => [b58encode(ed25519.getPublicKey(s)), s]));
  const out = [...compactU16(signerKeys.length)];
  for (const k of signerKeys) {
    const secret = bySigner.get(b58encode(k));
    if (!secret) throw new Error(`no secret for signer ${b58encode(k)}`);
    out.push(...compactU16(65), 0, ...ed25519.sign(messageBytes, secret));
  }
  out.push(...messageBytes);
  return Uint8Array.from(out);
}
