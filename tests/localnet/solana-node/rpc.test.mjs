// The local Solana node's JSON-RPC methods, driven over HTTP with transactions built and signed by
// @solana/kit: transfers and their balances, preflight failures in the shape velkor's client reads,
// status levels, blockhash validity, account encodings (base64+zstd checked with the zstd tool when
// it is installed), token balances, signature checks and the records.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { test } from 'node:test';
import { getSyncNativeInstruction } from '@solana-program/token';
import {
    balance,
    call,
    control,
    createAtaInstruction,
    funded,
    kit,
    result,
    send,
    sha256,
    signed,
    signer,
    transfer,
    withNode,
} from './test-support.mjs';

const FEE = 5000n;

test('a transfer lands with the payer charged the amount and the fee, in base64 and base58', () =>
    withNode({}, async (node) => {
        const payer = await funded(node, 'payer', 2_000_000_000n);
        const to = await signer('recipient');
        const { reply, signature } = await send(node, payer, [transfer(payer, to.address, 1_234_567n)]);
        assert.equal(reply.result, signature);
        assert.equal(await balance(node, to.address), 1_234_567);
        assert.equal(await balance(node, payer.address), 2_000_000_000 - 1_234_567 - 5000);

        // The same kind of transfer sent base58, the node's default encoding.
        const { tx, signature: second } = await signed(node, payer, [transfer(payer, to.address, 1000n)]);
        const base58 = kit.getBase58Decoder().decode(kit.getTransactionEncoder().encode(tx));
        assert.equal((await call(node, 'sendTransaction', [base58])).result, second);
        assert.equal(await balance(node, to.address), 1_235_567);

        const record = await result(node, 'localnetGetTransaction', [signature]);
        assert.equal(record.err, null);
        assert.equal(record.feePayer, payer.address);
        assert.deepEqual(record.signers, [payer.address]);
        assert.deepEqual(record.transfers, [{ from: payer.address, to: to.address, lamports: '1234567' }]);
        assert.deepEqual(
            record.balanceChanges.find((c) => c.account === to.address),
            { account: to.address, preLamports: '0', postLamports: '1234567' },
        );
        assert.equal(record.instructions[0].programId, '11111111111111111111111111111111');
        assert.equal(
            await result(node, 'localnetGetTransaction', [kit.getBase58Decoder().decode(new Uint8Array(64))]),
            null,
        );
    }));

test('preflight: a failing transaction is answered -32002 with err and logs and changes nothing; skipped, it lands failed and pays the fee', () =>
    withNode({}, async (node) => {
        const payer = await funded(node, 'poor', 1_000_000n);
        const to = await signer('recipient');
        const { reply, signature } = await send(node, payer, [transfer(payer, to.address, 5_000_000n)]);
        assert.equal(reply.error.code, -32002);
        assert.equal(
            reply.error.message,
            'Transaction simulation failed: Error processing Instruction 0: custom program error: 0x1',
        );
        assert.deepEqual(reply.error.data.err, { InstructionError: [0, { Custom: 1 }] });
        assert.ok(
            reply.error.data.logs.some((l) => l.startsWith('Transfer: insufficient lamports')),
            reply.error.data.logs.join('\n'),
        );
        assert.equal(await balance(node, payer.address), 1_000_000);
        assert.deepEqual((await result(node, 'getSignatureStatuses', [[signature]])).value, [null]);

        const skipped = await send(node, payer, [transfer(payer, to.address, 5_000_001n)], {
            skipPreflight: true,
            preflightCommitment: 'processed',
        });
        assert.equal(skipped.reply.result, skipped.signature);
        const [status] = (await result(node, 'getSignatureStatuses', [[skipped.signature]])).value;
        assert.deepEqual(status.err, { InstructionError: [0, { Custom: 1 }] });
        assert.deepEqual(status.status, { Err: { InstructionError: [0, { Custom: 1 }] } });
        assert.equal(await balance(node, payer.address), 1_000_000 - 5000);
        assert.equal(await balance(node, to.address), 0);
    }));

test('statuses: processed when sent, confirmed after the next status query, finalized after one more', () =>
    withNode({}, async (node) => {
        const payer = await funded(node, 'payer');
        const { signature } = await send(node, payer, [transfer(payer, (await signer('x')).address, 1n << 20n)]);
        const unknown = kit.getBase58Decoder().decode(Buffer.concat([sha256('no such'), sha256('transaction')]));
        const seen = [];
        for (let i = 0; i < 3; i++) {
            const reply = await result(node, 'getSignatureStatuses', [
                [signature, unknown],
                { searchTransactionHistory: true },
            ]);
            assert.equal(typeof reply.context.slot, 'number');
            assert.equal(reply.value[1], null);
            seen.push([reply.value[0].confirmationStatus, reply.value[0].confirmations]);
            assert.equal(reply.value[0].err, null);
        }
        assert.deepEqual(seen, [
            ['processed', 0],
            ['confirmed', 1],
            ['finalized', null],
        ]);

        // A control tick ends slots too.
        const next = await send(node, payer, [transfer(payer, (await signer('y')).address, 1n << 20n)]);
        assert.deepEqual(await control(node, { tick: 2 }), { ok: true });
        assert.equal(
            (await result(node, 'getSignatureStatuses', [[next.signature]])).value[0].confirmationStatus,
            'finalized',
        );

        const tooMany = await call(node, 'getSignatureStatuses', [Array(257).fill(signature)]);
        assert.equal(tooMany.error.code, -32602);
    }));

test('blockhashes: the latest is valid until expired; an expired one fails preflight, and without preflight never lands', () =>
    withNode({}, async (node) => {
        const payer = await funded(node, 'payer');
        const latest = await result(node, 'getLatestBlockhash', [{ commitment: 'finalized' }]);
        assert.deepEqual(Object.keys(latest), ['context', 'value']);
        assert.equal(typeof latest.value.blockhash, 'string');
        assert.equal(latest.value.lastValidBlockHeight, latest.context.slot + 150);
        assert.equal(
            (await result(node, 'isBlockhashValid', [latest.value.blockhash, { commitment: 'processed' }])).value,
            true,
        );

        const stale = await signed(
            node,
            payer,
            [transfer(payer, (await signer('x')).address, 1n << 20n)],
            latest.value,
        );
        const late = await signed(node, payer, [transfer(payer, (await signer('x')).address, 1n << 21n)], latest.value);
        await control(node, { expireBlockhashes: true });
        assert.equal((await result(node, 'isBlockhashValid', [latest.value.blockhash])).value, false);
        assert.notEqual((await result(node, 'getLatestBlockhash', [])).value.blockhash, latest.value.blockhash);

        const refused = await call(node, 'sendTransaction', [stale.wire, { encoding: 'base64' }]);
        assert.equal(refused.error.code, -32002);
        assert.equal(refused.error.message, 'Transaction simulation failed: Blockhash not found');
        assert.equal(refused.error.data.err, 'BlockhashNotFound');
        assert.deepEqual(refused.error.data.logs, []);

        const accepted = await call(node, 'sendTransaction', [late.wire, { encoding: 'base64', skipPreflight: true }]);
        assert.equal(accepted.result, late.signature);
        assert.deepEqual((await result(node, 'getSignatureStatuses', [[late.signature]])).value, [null]);
        assert.equal(await balance(node, payer.address), 10_000_000_000);
    }));

test('signatures: a transaction whose signature does not verify is refused, with or without preflight', () =>
    withNode({}, async (node) => {
        const payer = await funded(node, 'payer');
        const { wire } = await signed(node, payer, [transfer(payer, (await signer('x')).address, 1000n)]);
        const bytes = Buffer.from(wire, 'base64');
        bytes[bytes.length - 1] ^= 1; // the last byte of the message (the transfer amount)
        for (const skipPreflight of [false, true]) {
            const reply = await call(node, 'sendTransaction', [
                bytes.toString('base64'),
                { encoding: 'base64', skipPreflight },
            ]);
            assert.equal(reply.error.code, -32003);
            assert.equal(reply.error.message, 'Transaction signature verification failure');
        }
        assert.equal(await balance(node, payer.address), 10_000_000_000);

        const cases = [
            ['not base64', '***', -32602],
            ['truncated', Buffer.from(wire, 'base64').subarray(0, 40).toString('base64'), -32602],
            ['too large', Buffer.alloc(1300).toString('base64'), -32602],
        ];
        for (const [name, text, code] of cases) {
            assert.equal((await call(node, 'sendTransaction', [text, { encoding: 'base64' }])).error?.code, code, name);
        }
        assert.equal((await call(node, 'sendTransaction', [wire, { encoding: 'base32' }])).error.code, -32602);
    }));

test('accounts: base64 and base64+zstd carry the same bytes; base58 and missing accounts', () =>
    withNode({}, async (node) => {
        const payer = await funded(node, 'payer');
        const { ata, instruction } = await createAtaInstruction(payer, payer.address);
        const { reply } = await send(node, payer, [
            instruction,
            transfer(payer, ata, 250_000_000n),
            getSyncNativeInstruction({ account: ata }),
        ]);
        assert.equal(reply.error, undefined, JSON.stringify(reply.error));

        const plain = (await result(node, 'getAccountInfo', [ata, { encoding: 'base64', commitment: 'finalized' }]))
            .value;
        const packed = (
            await result(node, 'getAccountInfo', [ata, { encoding: 'base64+zstd', commitment: 'finalized' }])
        ).value;
        assert.equal(plain.owner, 'TokenkegQfeZyiNwAJbNbGKPFXCWuBvf9Ss623VQ5DA');
        assert.equal(plain.space, 165);
        assert.equal(plain.executable, false);
        assert.equal(plain.rentEpoch, 18446744073709551615n);
        assert.equal(packed.data[1], 'base64+zstd');
        const bytes = Buffer.from(plain.data[0], 'base64');
        assert.equal(bytes.length, 165);
        assert.equal(bytes.readBigUInt64LE(64), 250_000_000n); // the token amount
        const frame = Buffer.from(packed.data[0], 'base64');
        assert.equal(frame.readUInt32LE(0), 0xfd2fb528);
        const zstd = spawnSync('zstd', ['-d', '-c', '-q'], { input: frame });
        if (zstd.error?.code === 'ENOENT') {
            assert.deepEqual(frame.subarray(frame.length - 165), bytes); // raw blocks: the bytes follow the headers
        } else {
            assert.equal(zstd.status, 0, zstd.stderr.toString());
            assert.deepEqual(zstd.stdout, bytes);
        }

        const small = (
            await result(node, 'getAccountInfo', [ata, { encoding: 'base58', dataSlice: { offset: 64, length: 8 } }])
        ).value;
        assert.deepEqual(Buffer.from(kit.getBase58Encoder().encode(small.data[0])), bytes.subarray(64, 72));
        assert.equal((await call(node, 'getAccountInfo', [ata, { encoding: 'base58' }])).error.code, -32600);
        assert.equal(
            (await result(node, 'getAccountInfo', [(await signer('nobody')).address, { encoding: 'base64+zstd' }]))
                .value,
            null,
        );
        assert.equal((await call(node, 'getAccountInfo', ['not-a-key'])).error.code, -32602);

        const tokens = (await result(node, 'getTokenAccountBalance', [ata, { commitment: 'finalized' }])).value;
        assert.deepEqual(tokens, { amount: '250000000', decimals: 9, uiAmount: 0.25, uiAmountString: '0.25' });
        assert.equal(
            (await call(node, 'getTokenAccountBalance', [payer.address])).error.message,
            'Invalid param: not a Token account',
        );
        assert.equal(
            (await call(node, 'getTokenAccountBalance', [(await signer('nobody')).address])).error.code,
            -32602,
        );
    }));

test('health, airdrops and the records of requests and transactions', () =>
    withNode({}, async (node) => {
        assert.equal((await call(node, 'getHealth', null)).result, 'ok');
        const who = await signer('airdrop');
        const signature = await result(node, 'requestAirdrop', [who.address, 3_000_000_000]);
        assert.equal(await balance(node, who.address), 3_000_000_000);
        assert.equal(
            (await result(node, 'getSignatureStatuses', [[signature]])).value[0].confirmationStatus,
            'processed',
        );
        assert.equal((await call(node, 'requestAirdrop', [who.address, 0])).error.code, -32602);
        assert.equal((await call(node, 'requestAirdrop', [who.address, 2n ** 64n])).error.code, -32602);
        assert.match(
            (await call(node, 'requestAirdrop', [who.address, 10n ** 19n])).error.message,
            /above this node's limit/,
        );
        assert.equal((await call(node, 'noSuchMethod', [])).error.code, -32601);

        const { signature: sent } = await send(node, who, [transfer(who, (await signer('x')).address, 2_000_000n)]);
        const records = await (await fetch(`${node.url}control/records`)).json();
        const methods = records.filter((r) => r.kind === 'request').map((r) => r.method);
        assert.deepEqual(methods.slice(0, 3), ['getHealth', 'requestAirdrop', 'getBalance']);
        assert.ok(methods.includes('sendTransaction'));
        const tx = records.find((r) => r.kind === 'transaction' && r.signature === sent);
        assert.deepEqual(tx.signers, [who.address]);
        assert.equal(tx.transfers[0].lamports, '2000000');
        assert.ok(records.some((r) => r.kind === 'transaction' && r.airdrop && r.signature === signature));
    }));
