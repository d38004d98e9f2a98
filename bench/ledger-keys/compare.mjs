// The operations of ledger_keys_bench measured with @solana/kit, on the same inputs. Prints one JSON
// object: operation name -> nanoseconds per operation.
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const require = createRequire(path.join(root, 'tests', 'package.json'));
const { getBase58Decoder, getBase58Encoder, getProgramDerivedAddress } = require('@solana/kit');

const toText = getBase58Decoder(); // bytes -> base58 text
const toBytes = getBase58Encoder(); // base58 text -> bytes

const program = 'GG68yW2FL7Vu4p85X6gQMYPHEj6H2v49moAwNiog1rnW';
const keyText = 'D1Y68vTQu2unYdojGMubnJgY2SEMSpqFXztc4Gnv7brf';
const signatureText = 'PFQvK25oc4JUt9GXzsfGAtWSZiJPwUUkWCqx1BwLGrDtGiEX7gAC2hnY7kus9R6JZ95WJauCyPk7oqheduuSA9N';
const keyBytes = toBytes.encode(keyText);
const signatureBytes = toBytes.encode(signatureText);
const recipient = toBytes.encode('HKugNeYjkjaYtFvcVhvLmkGQkxe8s4tXinbTBBmYoBxN');
const skipSeed = toBytes.encode('G2R4MzyrK2Zuw8twF5RNTAfQJMtJH2FCNpRuVoJ2bWtS');
const text = (s) => new TextEncoder().encode(s);

let sink;
function measure(iterations, op) {
  for (let i = 0; i < Math.min(iterations, 10000); i++) sink = op();
  const start = process.hrtime.bigint();
  for (let i = 0; i < iterations; i++) sink = op();
  return Number(process.hrtime.bigint() - start) / iterations;
}
async function measureAsync(iterations, op) {
  for (let i = 0; i < Math.min(iterations, 1000); i++) sink = await op();
  const start = process.hrtime.bigint();
  for (let i = 0; i < iterations; i++) sink = await op();
  return Number(process.hrtime.bigint() - start) / iterations;
}

const results = {
  BM_Base58EncodeKey: measure(200000, () => toText.decode(keyBytes)),
  BM_Base58DecodeKey: measure(200000, () => toBytes.encode(keyText)),
  BM_Base58EncodeSignature: measure(100000, () => toText.decode(signatureBytes)),
  BM_Base58DecodeSignature: measure(100000, () => toBytes.encode(signatureText)),
  BM_FindProgramAddress: await measureAsync(5000, () =>
    getProgramDerivedAddress({ programAddress: program, seeds: [text('deposit_addresses'), recipient] }),
  ),
  BM_FindProgramAddressFiveAttempts: await measureAsync(2000, () =>
    getProgramDerivedAddress({ programAddress: program, seeds: [text('skip'), skipSeed] }),
  ),
};
void sink;
process.stdout.write(JSON.stringify(results) + '\n');
