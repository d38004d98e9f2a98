// The validator set: BN254 BLS keys from a seed, the validator merkle tree of each epoch, and the
// signatures over merkle roots and withdrawal messages.
import * as bls from '../lib/bls.mjs';
import * as merkle from '../lib/merkle.mjs';
import { u64le } from '../lib/bytes.mjs';
import { text } from './keys.mjs';
import { b58decode, b58encode } from './wire.mjs';

const WITHDRAW_PREFIX = Uint8Array.from([0xb7, 0x12, 0x46, 0x9c, 0x94, 0x6d, 0xa1, 0x22]);

//! The 80-byte withdraw message: prefix, amount u256 LE, withdrawal-request key, sequence u64 LE.
export function withdrawMessage(amount, requestKey, sequence) {
  const out = new Uint8Array(80);
  out.set(WITHDRAW_PREFIX, 0);
  let a = BigInt(amount);
  for (let i = 0; i < 32; i++, a >>= 8n) out[8 + i] = Number(a & 0xffn);
  out.set(typeof requestKey === 'string' ? b58decode(requestKey) : requestKey, 40);
  out.set(u64le(sequence), 72);
  return out;
}

export class ValidatorSet {
  //! `count` validators whose secret keys come from SHA-256 of "<seed>/validator/<i>".
  constructor(seed, count) {
    if (!Number.isInteger(count) || count < 1 || count > 64) throw new Error('the validator count must be 1 to 64');
    this.secrets = Array.from({ length: count }, (_, i) => bls.secretKey(text(`${seed}/validator/${i}`)));
    this.publicKeys = this.secrets.map(bls.publicKey);
    this.aggregateKey = bls.aggregatePublicKeys(this.publicKeys);
    this.trees = new Map();
    this.rootSignatures = new Map();
  }
  //! The epoch's tree: leaf 0 the aggregate key, leaves 1..n the validators' keys.
  tree(epoch) {
    const key = BigInt(epoch);
    if (!this.trees.has(key)) {
      if (this.trees.size > 1024) this.trees.clear();
      this.trees.set(key, merkle.buildTree(merkle.validatorLeaves(epoch, this.aggregateKey, this.publicKeys)));
    }
    return this.trees.get(key);
  }
  //! Leaf index of a 64-byte key in the epoch's tree, or -1.
  leafIndex(key) {
    const t = b58encode(key);
    if (t === b58encode(this.aggregateKey)) return 0;
    const i = this.publicKeys.findIndex((k) => b58encode(k) === t);
    return i < 0 ? -1 : i + 1;
  }
  //! Each validator's signature of the epoch's merkle-root message.
  signRoot(epoch) {
    const key = BigInt(epoch);
    if (!this.rootSignatures.has(key)) {
      if (this.rootSignatures.size > 1024) this.rootSignatures.clear();
      const msg = merkle.merkleRootMessage(epoch, this.tree(epoch).root);
      this.rootSignatures.set(
        key,
        this.secrets.map((sk) => bls.sign(sk, msg)),
      );
    }
    return this.rootSignatures.get(key);
  }
  //! Each validator's signature of a message.
  sign(message) {
    return this.secrets.map((sk) => bls.sign(sk, message));
  }
}
