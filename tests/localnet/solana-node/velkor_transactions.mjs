// Sends the transactions that velkor's own Solana code builds (printed by solana_runtime_tx) to the
// local Solana node over HTTP, and checks that they land with the balances and records expected.
//
// usage: node velkor_transactions.mjs <path of solana_runtime_tx>
// Exit 0 when every check passes, 1 on a failed check, 77 (skipped) when tests/node_modules is missing.
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';

if (!existsSync(new URL('../../node_modules/litesvm/', import.meta.url))) {
    console.log('SKIPPED: tests/node_modules is missing; run `cd tests && npm ci --no-audit --no-fund`');
    process.exit(77);
}
const t = await import('./test-support.mjs');
const { NATIVE_MINT, associatedTokenAddress } = await import('./bank.mjs');

const [program] = process.argv.slice(2);
if (!program) {
    console.error('usage: node velkor_transactions.mjs <solana_runtime_tx>');
    process.exit(2);
}
let failures = 0;
function check(condition, what) {
    console.log(`${condition ? 'ok' : 'FAILED'}: ${what}`);
    if (!condition) failures += 1;
}

const seed = t.sha256('velkor solana-node velkor payer');
const payer = await t.kit.createKeyPairSignerFromPrivateKeyBytes(seed, true);
const publicKey = t.kit.getBase58Encoder().encode(payer.address);
const keypair = t.kit.getBase58Decoder().decode(new Uint8Array([...seed, ...publicKey]));
const recipient = (await t.signer('velkor recipient')).address;
const owner = (await t.signer('velkor wallet')).address;

await t.withNode({}, async (node) => {
    await t.result(node, 'requestAirdrop', [payer.address, 5_000_000_000]);
    const { blockhash } = (await t.result(node, 'getLatestBlockhash', [{ commitment: 'finalized' }])).value;
    const lines = execFileSync(program, [keypair, blockhash, recipient, '2000000', owner, '100000000'], {
        encoding: 'utf8',
    })
        .trim()
        .split('\n');
    check(lines.length === 2, `velkor printed 2 transactions (got ${lines.length})`);
    for (const [i, wire] of lines.entries()) {
        // The same config velkor's client sends.
        const reply = await t.call(node, 'sendTransaction', [
            wire,
            { skipPreflight: false, preflightCommitment: 'confirmed', encoding: 'base64' },
        ]);
        check(
            typeof reply.result === 'string',
            `transaction ${i} accepted${reply.error ? ': ' + JSON.stringify(reply.error) : ''}`,
        );
        const record = reply.result && (await t.result(node, 'localnetGetTransaction', [reply.result]));
        check(
            record && record.err === null && record.feePayer === payer.address,
            `transaction ${i} landed, paid by the payer`,
        );
    }
    const ata = associatedTokenAddress(owner, NATIVE_MINT);
    check((await t.balance(node, recipient)) === 2_000_000, 'the recipient holds the transfer');
    const tokens = (await t.result(node, 'getTokenAccountBalance', [ata, { commitment: 'finalized' }])).value;
    check(
        tokens.amount === '100000000' && tokens.decimals === 9,
        `the wallet's wrapped-SOL account holds 100000000 (got ${tokens.amount})`,
    );
});
console.log(failures === 0 ? 'all checks passed' : `${failures} check(s) failed`);
process.exit(failures === 0 ? 0 : 1);
