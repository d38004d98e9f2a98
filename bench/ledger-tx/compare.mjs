// The same work as the C++ benchmark, done with @solana/kit: compile the legacy message of one system
// transfer, sign it (WebCrypto Ed25519), encode the wire transaction. Prints nanoseconds per
// transaction on the last line.
//
// Usage: node bench/ledger-tx/compare.mjs [seconds]   (needs tests/node_modules: cd tests && npm ci)
import { createHash } from 'node:crypto';
import { createRequire } from 'node:module';

const require = createRequire(new URL('../../tests/package.json', import.meta.url));
const kit = require('@solana/kit');

const seconds = Number(process.argv[2] ?? 2);
const sha256 = (text) => new Uint8Array(createHash('sha256').update(text).digest());
const b58 = kit.getBase58Decoder();

const keyPair = await kit.createKeyPairFromPrivateKeyBytes(sha256('velkor bench payer'));
const payer = await kit.getAddressFromPublicKey(keyPair.publicKey);
const recipient = b58.decode(sha256('velkor bench recipient'));
const blockhash = b58.decode(sha256('velkor bench blockhash'));
const systemProgram = b58.decode(new Uint8Array(32));
const encoder = kit.getTransactionEncoder();

function transferData(lamports) {
  const data = new Uint8Array(12);
  const view = new DataView(data.buffer);
  view.setUint32(0, 2, true);
  view.setBigUint64(4, lamports, true);
  return data;
}

async function once(lamports) {
  let message = kit.createTransactionMessage({ version: 'legacy' });
  message = kit.setTransactionMessageFeePayer(payer, message);
  message = kit.setTransactionMessageLifetimeUsingBlockhash({ blockhash, lastValidBlockHeight: 0n }, message);
  message = kit.appendTransactionMessageInstruction(
    {
      programAddress: systemProgram,
      accounts: [
        { address: payer, role: kit.AccountRole.WRITABLE_SIGNER },
        { address: recipient, role: kit.AccountRole.WRITABLE },
      ],
      data: transferData(lamports),
    },
    message,
  );
  const signed = await kit.signTransaction([keyPair], kit.compileTransaction(message));
  return encoder.encode(signed);
}

// Warm up, then run for the given time.
for (let i = 0; i < 2000; ++i) await once(BigInt(i));
let n = 0;
let bytes = 0;
const start = process.hrtime.bigint();
const until = start + BigInt(Math.round(seconds * 1e9));
let now = start;
while (now < until) {
  for (let i = 0; i < 100; ++i) bytes += (await once(BigInt(n + i))).length;
  n += 100;
  now = process.hrtime.bigint();
}
const ns = Number(now - start) / n;
console.log(`@solana/kit compile+sign+encode: ${n} transactions, ${bytes / n} bytes each`);
console.log(ns.toFixed(0));
