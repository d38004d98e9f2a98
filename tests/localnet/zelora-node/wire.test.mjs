// The stand-in's own wire decoder, signature check and address derivation against known answers
// written by independent encoders (tests/data/transaction.json, tests/data/pda.json).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createProgramAddress, findProgramAddress, isOnCurve } from './keys.mjs';
import {
  WireError,
  b58decode,
  b58encode,
  compactU16,
  compileMessage,
  decodeTransaction,
  firstBadSignature,
} from './wire.mjs';

const data = (name) => JSON.parse(readFileSync(new URL(`../../data/${name}`, import.meta.url)));
const txCases = data('transaction.json').cases;
const pdaCases = data('pda.json');
const unhex = (h) => Uint8Array.from(Buffer.from(h, 'hex'));
const hex = (b) => Buffer.from(b).toString('hex');

test('base58 and compact lengths', () => {
  for (const c of pdaCases.base58) {
    assert.equal(b58encode(unhex(c.bytes)), c.text, c.name);
    assert.equal(hex(b58decode(c.text)), c.bytes, c.name);
  }
  for (const bad of ['0', 'O', 'I', 'l', 'é']) assert.throws(() => b58decode(`2${bad}`), WireError);
  for (const [n, bytes] of [
    [0, [0]],
    [5, [5]],
    [127, [0x7f]],
    [128, [0x80, 1]],
    [300, [0xac, 2]],
    [16384, [0x80, 0x80, 1]],
    [65535, [0xff, 0xff, 3]],
  ]) {
    assert.deepEqual(compactU16(n), bytes, `compact ${n}`);
  }
  assert.throws(() => compactU16(65536), WireError);
});

test('program addresses and the curve test match the vectors', () => {
  for (const c of pdaCases.find) {
    const seeds = c.seeds.map(unhex);
    if (c.address === undefined) {
      assert.throws(() => findProgramAddress(seeds, c.program), Error, c.name);
      continue;
    }
    assert.deepEqual(findProgramAddress(seeds, c.program), [c.address, c.bump], c.name);
  }
  for (const c of pdaCases.create) {
    const a = createProgramAddress(c.seeds.map(unhex), c.program);
    assert.equal(a === null ? null : b58encode(a), c.address ?? null, c.name);
  }
  for (const c of pdaCases.points) assert.equal(isOnCurve(unhex(c.bytes)), c.on_curve, c.name);
});

test('transactions of an independent encoder decode, verify, and re-encode', () => {
  for (const c of txCases) {
    const tx = decodeTransaction(unhex(c.zelora_wire));
    assert.deepEqual(tx.message.accountKeys.map(b58encode), c.account_keys, c.name);
    assert.deepEqual(Object.values(tx.message.header), c.header, c.name);
    assert.equal(hex(tx.messageBytes), c.message, c.name);
    assert.equal(b58encode(tx.message.recentBlockhash), c.blockhash, c.name);
    assert.deepEqual(
      tx.signatures.map((s) => s.type),
      c.signers.map(() => 0),
      c.name,
    );
    assert.equal(firstBadSignature(tx), -1, c.name);
    const instructions = c.instructions.map((ix) => ({
      programId: b58decode(ix.program_id),
      accounts: ix.accounts.map((a) => ({
        pubkey: b58decode(a.pubkey),
        isSigner: a.is_signer,
        isWritable: a.is_writable,
      })),
      data: unhex(ix.data),
    }));
    assert.equal(
      hex(compileMessage(instructions, b58decode(c.payer), b58decode(c.blockhash)).bytes),
      c.message,
      `${c.name}: own encoder`,
    );
  }
});

test('tampered and malformed transactions are refused', () => {
  const wire = unhex(txCases[1].zelora_wire);
  const sigCount = wire[0];
  const messageAt = 1 + sigCount * 66;
  const flip = (at) => {
    const b = Uint8Array.from(wire);
    b[at] ^= 1;
    return b;
  };
  // A changed blockhash byte, signature byte, or the typed-signature type byte.
  const blockhashAt = messageAt + 3 + 1 + 32 * txCases[1].account_keys.length;
  for (const [name, bytes, index] of [
    ['blockhash byte', flip(blockhashAt + 5), 0],
    ['second signature', flip(1 + 66 + 2 + 10), 1],
    ['type byte', flip(2), 0],
  ])
    assert.equal(firstBadSignature(decodeTransaction(bytes)), index, name);
  const malformed = [
    ['truncated', wire.subarray(0, wire.length - 1)],
    ['trailing byte', Uint8Array.from([...wire, 0])],
    ['signature count below the header', Uint8Array.from([sigCount - 1, ...wire.subarray(1 + 66)])],
    ['non-canonical compact length', Uint8Array.from([0x81, 0x00, ...wire.subarray(1)])],
    ['empty', new Uint8Array(0)],
  ];
  for (const [name, bytes] of malformed) assert.throws(() => decodeTransaction(bytes), WireError, name);
  // program index pointing at the fee payer
  const single = unhex(txCases[0].zelora_wire);
  const b = Uint8Array.from(single);
  b[b.length - 1 - 12 - 1 - 2 - 1] = 0; // program_id_index of the transfer (data 12, len 1, accounts 2, count 1)
  assert.throws(() => decodeTransaction(b), WireError, 'fee payer as program');
});
