// Starts the local Solana node, runs velkor's Solana client against it (solana_client_probe, path in
// argv[2]) and checks what the node received. Run from tests/.
import assert from 'node:assert/strict';
import { runProbe } from './lib/probe.mjs';
import { startSolanaNode } from './solana-node/node.mjs';

await runProbe(
    process.argv[2],
    await startSolanaNode({ slotMs: 0 }),
    (node) => node.close(),
    (output, node) => {
        const payer = /^payer (\S+)$/m.exec(output)[1];
        const signature = /^signature (\S+)$/m.exec(output)[1];
        const wrap = /^wrap (\S+)$/m.exec(output)[1];
        assert.match(output, /^simulation error \{"InstructionError":\[0,\{"Custom":1\}\]\}$/m);

        const records = node.server.records;
        const transfer = records.find((r) => r.kind === 'transaction' && r.signature === signature);
        assert.deepEqual(transfer.signers, [payer]);
        assert.deepEqual(
            transfer.transfers.map((t) => t.lamports),
            ['2000000'],
        );
        const wrapped = records.find((r) => r.kind === 'transaction' && r.signature === wrap);
        assert.deepEqual(
            wrapped.instructions.map((i) => i.programId),
            [
                'ComputeBudget111111111111111111111111111111',
                'ATokenGPvbdGVxr1b2hvZbsiqW5xWH25efTNsLJA8knL',
                '11111111111111111111111111111111',
                'TokenkegQfeZyiNwAJbNbGKPFXCWuBvf9Ss623VQ5DA',
            ],
        );
        // The wrap was confirmed at "finalized": the client polled until the node said so.
        assert.equal(node.chain.commitmentOf(node.chain.transactions.get(wrap)), 'finalized');
        const refused = records.find((r) => r.kind === 'rejected');
        assert.deepEqual(refused.err, { InstructionError: [0, { Custom: 1 }] });
        const sends = records.filter((r) => r.kind === 'request' && r.method === 'sendTransaction');
        assert.deepEqual(sends[0].params[1], {
            skipPreflight: false,
            preflightCommitment: 'confirmed',
            encoding: 'base64',
        });
        const reads = records.filter((r) => r.kind === 'request' && r.method === 'getAccountInfo');
        assert.deepEqual(reads[0].params[1], { encoding: 'base64+zstd', commitment: 'finalized' });
        console.log('solana client probe: ok');
    },
);
