// Writes fresh key pairs for a local run into a folder: one JSON key-pair file per name (an array
// of the 64 bytes: secret, then public key), mode 0600, and prints their public keys as one JSON
// line. With --base58 NAME the key pair NAME is written as the base58 text of its 64 bytes instead
// (NAME.base58), for settings that take that form.
// Usage: node keygen.mjs <folder> <name>... [--base58 <name>]
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { randomBytes } from 'node:crypto';
import { ed25519 } from '@noble/curves/ed25519.js';
import { getBase58Decoder } from '@solana/kit';

const base58 = (bytes) => getBase58Decoder().decode(bytes);

const args = process.argv.slice(2);
const folder = args.shift();
const asText = new Set();
const names = [];
for (let i = 0; i < args.length; i++) {
  if (args[i] === '--base58') asText.add(args[++i]);
  else names.push(args[i]);
}
for (const name of asText) names.push(name);

const keys = {};
for (const name of names) {
  const secret = randomBytes(32);
  const pub = ed25519.getPublicKey(secret);
  const full = new Uint8Array([...secret, ...pub]);
  if (asText.has(name)) writeFileSync(join(folder, `${name}.base58`), base58(full), { mode: 0o600 });
  else writeFileSync(join(folder, `${name}.json`), JSON.stringify(Array.from(full)), { mode: 0o600 });
  keys[name] = base58(pub);
  secret.fill(0);
  full.fill(0);
}
process.stdout.write(JSON.stringify(keys) + '\n');
