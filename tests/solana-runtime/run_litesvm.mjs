// Runs the transactions printed by solana_runtime_tx on LiteSVM and checks what they did.
//
// usage: node run_litesvm.mjs <path of solana_runtime_tx>
//
// Exit 0 when every check passes, 1 on a failed check, 77 (skipped) when tests/node_modules is
// missing.
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { existsSync } from 'node:fs';

const modules = new URL('../node_modules/', import.meta.url);
if (!existsSync(new URL('litesvm/', modules)) || !existsSync(new URL('@solana/kit/', modules))) {
    console.log('SKIPPED: tests/node_modules is missing; run `cd tests && npm ci --no-audit --no-fund`');
    process.exit(77);
}
const { LiteSVM, FailedTransactionMetadata } = await import('litesvm');
const kit = await import('@solana/kit');
const { ed25519 } = await import('@noble/curves/ed25519.js');

const [program] = process.argv.slice(2);
if (!program) {
    console.error('usage: node run_litesvm.mjs <solana_runtime_tx>');
    process.exit(2);
}

let failures = 0;
function check(condition, what) {
    console.log(`${condition ? 'ok' : 'FAILED'}: ${what}`);
    if (!condition) failures += 1;
}

const b58 = kit.getBase58Decoder();
const b58enc = kit.getBase58Encoder();
const sha256 = (text) => new Uint8Array(createHash('sha256').update(text).digest());

const seed = sha256('velkor solana-runtime payer');
const payerPublic = ed25519.getPublicKey(seed);
const payer = b58.decode(payerPublic);
const payerKeypair = b58.decode(new Uint8Array([...seed, ...payerPublic]));
const recipient = b58.decode(sha256('velkor solana-runtime recipient'));
const owner = b58.decode(sha256('velkor solana-runtime vault'));
const nativeMint = 'So11111111111111111111111111111111111111112';
const tokenProgram = 'TokenkegQfeZyiNwAJbNbGKPFXCWuBvf9Ss623VQ5DA';
const ataProgram = 'ATokenGPvbdGVxr1b2hvZbsiqW5xWH25efTNsLJA8knL';

const airdrop = 10_000_000_000n;
const transferLamports = 1_234_567n;
const wrapLamports = 100_000_000n;
const feePerSignature = 5000n;

// The standard runtime carries the System, SPL Token and associated-token-account programs; the
// wrapped-SOL mint account is added on request.
const svm = new LiteSVM().withNativeMints();
const dropped = svm.airdrop(payer, airdrop);
check(dropped !== null && !(dropped instanceof FailedTransactionMetadata), 'airdrop to the payer');
const blockhash = svm.latestBlockhash();

const output = execFileSync(
    program,
    [payerKeypair, blockhash, recipient, transferLamports.toString(), owner, wrapLamports.toString()],
    { encoding: 'utf8' },
);
const lines = output.trim().split('\n');
check(lines.length === 2, `program printed 2 transactions (got ${lines.length})`);

const decoder = kit.getTransactionDecoder();
const names = ['system transfer', 'create-idempotent + transfer + SyncNative'];
lines.forEach((line, i) => {
    const wire = Buffer.from(line, 'base64');
    const tx = decoder.decode(wire);
    const result = svm.sendTransaction(tx);
    const failed = result instanceof FailedTransactionMetadata;
    check(!failed, `${names[i]} executed${failed ? ': ' + result.toString() : ''}`);
    if (!failed) {
        // Wire form: count 1, then the payer's 64-byte signature; the runtime names the transaction by it.
        check(
            wire[0] === 1 && Buffer.from(result.signature()).equals(wire.subarray(1, 65)),
            `${names[i]}: the runtime's signature is our first signature`,
        );
        const message = wire.subarray(65);
        check(
            ed25519.verify(wire.subarray(1, 65), message, payerPublic),
            `${names[i]}: our signature verifies over the message bytes`,
        );
    }
});

const [ata] = await kit.getProgramDerivedAddress({
    programAddress: ataProgram,
    seeds: [b58enc.encode(owner), b58enc.encode(tokenProgram), b58enc.encode(nativeMint)],
});
const rent = svm.minimumBalanceForRentExemption(165n);

check(svm.getBalance(recipient) === transferLamports, `recipient holds ${transferLamports} lamports`);
check(svm.getBalance(ata) === rent + wrapLamports, `wrapped-SOL account holds rent ${rent} + ${wrapLamports} lamports`);
const expectedPayer = airdrop - transferLamports - wrapLamports - rent - 2n * feePerSignature;
check(svm.getBalance(payer) === expectedPayer, `payer holds ${expectedPayer} lamports (got ${svm.getBalance(payer)})`);

const account = svm.getAccount(ata);
check(account.exists, 'wrapped-SOL token account exists');
if (account.exists) {
    const data = Buffer.from(account.data);
    check(account.programAddress === tokenProgram, 'token account is owned by the SPL Token program');
    check(data.length === 165, 'token account data is 165 bytes');
    check(b58.decode(data.subarray(0, 32)) === nativeMint, 'token account mint is the wrapped-SOL mint');
    check(b58.decode(data.subarray(32, 64)) === owner, 'token account owner is the wallet');
    check(data.readBigUInt64LE(64) === wrapLamports, `token amount is ${wrapLamports} after SyncNative`);
}

// Running the wrap again with a fresh blockhash: create-idempotent succeeds on the existing account.
svm.expireBlockhash();
const again = execFileSync(
    program,
    [payerKeypair, svm.latestBlockhash(), recipient, '1', owner, wrapLamports.toString()],
    { encoding: 'utf8' },
)
    .trim()
    .split('\n');
const second = svm.sendTransaction(decoder.decode(Buffer.from(again[1], 'base64')));
check(!(second instanceof FailedTransactionMetadata), 'create-idempotent on an existing account succeeds');
check(
    Buffer.from(svm.getAccount(ata).data).readBigUInt64LE(64) === 2n * wrapLamports,
    `token amount is ${2n * wrapLamports} after the second wrap`,
);

console.log(failures === 0 ? 'all checks passed' : `${failures} check(s) failed`);
process.exit(failures === 0 ? 0 : 1);
