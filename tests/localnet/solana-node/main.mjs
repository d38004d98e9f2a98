// The local Solana node: JSON-RPC 2.0 on 127.0.0.1 in front of LiteSVM, with the bank program run
// by the node itself. See README.md for the methods, the bank program's rules and the faults.
//
// usage: node tests/localnet/solana-node/main.mjs [--port N] [--host ADDRESS] [--record FILE] [--bank-program-id ID]
//        [--bank-authority KEY] [--slot-ms N] [--finalize-depth N] [--blockhash-valid-slots N]
//        [--airdrop-limit LAMPORTS] [--rate-limit N [--retry-after S]] [--blockhash-not-found N]
//        [--unhealthy] [--delay-ms N] [--fail-account-reads N] [--drop-transactions N]
//        [--exit-with-stdin]
import { getBase58Encoder } from '@solana/kit';
import { closeOnSignals, countFlag, faultsFromFlags, readNodeFlags } from '../lib/rpc-server.mjs';
import { DEFAULT_BANK_PROGRAM } from './bank.mjs';
import { startSolanaNode } from './node.mjs';

const { values, fail } = readNodeFlags('solana-node', {
    'bank-program-id': { type: 'string', default: DEFAULT_BANK_PROGRAM },
    'bank-authority': { type: 'string' },
    'slot-ms': { type: 'string' },
    'finalize-depth': { type: 'string' },
    'blockhash-valid-slots': { type: 'string' },
    'airdrop-limit': { type: 'string' },
    'drop-transactions': { type: 'string' },
});

const isKey = (text) => /^[1-9A-HJ-NP-Za-km-z]{32,44}$/.test(text) && getBase58Encoder().encode(text).length === 32;

let node;
try {
    for (const flag of ['bank-program-id', 'bank-authority']) {
        if (values[flag] !== undefined && !isKey(values[flag]))
            throw new Error(`--${flag} takes a base58 32-byte key, not "${values[flag]}"`);
    }
    const faults = { ...faultsFromFlags(values), dropTransactions: countFlag(values, 'drop-transactions') };
    const limit = values['airdrop-limit'];
    if (limit !== undefined && !/^[0-9]+$/.test(limit))
        throw new Error(`--airdrop-limit takes a whole number, not "${limit}"`);
    node = await startSolanaNode({
        port: countFlag(values, 'port'),
        host: values.host,
        record: values.record,
        bankProgramId: values['bank-program-id'],
        bankAuthority: values['bank-authority'] ?? null,
        slotMs: countFlag(values, 'slot-ms', 400),
        finalizeDepth: countFlag(values, 'finalize-depth', 2),
        blockhashValidSlots: countFlag(values, 'blockhash-valid-slots', 150),
        ...(limit !== undefined ? { airdropLimit: BigInt(limit) } : {}),
        faults,
        printListening: true,
    });
} catch (error) {
    fail(error.message);
}

closeOnSignals(() => node.close(), { stdin: values['exit-with-stdin'] });
