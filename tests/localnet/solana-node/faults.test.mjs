// Fault control of the local Solana node, through /control and through the command-line flags of
// main.mjs (started as its own process), and its start-up contract: one listening line on stdout
// and the JSON-lines record file.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { once } from 'node:events';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { call, control, funded, result, send, signer, transfer, withNode } from './test-support.mjs';

test('rate limit: the next N requests are answered 429, with Retry-After when given', () =>
    withNode({}, async (node) => {
        for (const retryAfter of ['2', null]) {
            assert.deepEqual(await control(node, { rateLimit: { count: 2, retryAfter } }), { ok: true });
            for (let i = 0; i < 2; i++) {
                const reply = await call(node, 'getHealth', null);
                assert.equal(reply.status, 429);
                assert.equal(reply.headers.get('retry-after'), retryAfter);
                assert.equal(reply.error.code, 429);
            }
            assert.equal((await call(node, 'getHealth', null)).result, 'ok');
        }
    }));

test('unhealthy, failing account reads, BlockhashNotFound and dropped sends', () =>
    withNode({}, async (node) => {
        await control(node, { healthy: false });
        assert.deepEqual((await call(node, 'getHealth', null)).error, {
            code: -32005,
            message: 'Node is unhealthy',
            data: { numSlotsBehind: null },
        });
        await control(node, { healthy: true });
        assert.equal((await call(node, 'getHealth', null)).result, 'ok');

        const payer = await funded(node, 'payer');
        await control(node, { failAccountReads: 2 });
        for (let i = 0; i < 2; i++)
            assert.equal(
                (await call(node, 'getAccountInfo', [payer.address, { encoding: 'base64+zstd' }])).error.code,
                -32603,
            );
        assert.equal(
            (await result(node, 'getAccountInfo', [payer.address, { encoding: 'base64+zstd' }])).value.lamports,
            10_000_000_000,
        );

        const to = await signer('to');
        await control(node, { blockhashNotFound: 2 });
        for (const skipPreflight of [false, true]) {
            const { reply } = await send(node, payer, [transfer(payer, to.address, 1_000_000n)], { skipPreflight });
            assert.equal(reply.error.code, -32002);
            assert.equal(reply.error.message, 'Transaction simulation failed: Blockhash not found');
            assert.equal(reply.error.data.err, 'BlockhashNotFound');
        }
        const landed = await send(node, payer, [transfer(payer, to.address, 1_000_000n)]);
        assert.equal(landed.reply.result, landed.signature);

        await control(node, { dropTransactions: 1, tick: 1 });
        const dropped = await send(node, payer, [transfer(payer, to.address, 2_000_000n)]);
        assert.equal(dropped.reply.result, dropped.signature);
        assert.deepEqual((await result(node, 'getSignatureStatuses', [[dropped.signature]])).value, [null]);
        assert.equal((await result(node, 'getBalance', [to.address])).value, 1_000_000);

        const records = await (await fetch(`${node.url}control/records`)).json();
        const rejected = records.filter((r) => r.kind === 'rejected');
        assert.deepEqual(
            rejected.map((r) => [r.err, r.fault, r.dropped ?? false]),
            [
                ['BlockhashNotFound', true, false],
                ['BlockhashNotFound', true, false],
                [null, true, true],
            ],
        );
        assert.deepEqual(rejected[0].signers, [payer.address]);

        const refused = await fetch(`${node.url}control`, { method: 'POST', body: JSON.stringify({ noSuchFault: 1 }) });
        assert.equal(refused.status, 400);
    }));

test('a slow node answers after the delay', () =>
    withNode({}, async (node) => {
        await control(node, { delayMs: 150 });
        const started = process.hrtime.bigint();
        assert.equal((await call(node, 'getHealth', null)).result, 'ok');
        assert.ok(process.hrtime.bigint() - started >= 140_000_000n);
        await control(node, { delayMs: 0 });
    }));

test('request bodies and nesting are bounded', () =>
    withNode({}, async (node) => {
        const big = await fetch(node.url, { method: 'POST', body: 'x'.repeat((1 << 20) + 1) });
        assert.equal(big.status, 413);
        const deep = await fetch(node.url, {
            method: 'POST',
            body: `{"jsonrpc":"2.0","id":1,"method":"getHealth","params":${'['.repeat(64)}${']'.repeat(64)}}`,
        });
        assert.equal((await deep.json()).error.code, -32700);
        const shallow = await fetch(node.url, {
            method: 'POST',
            body: `{"jsonrpc":"2.0","id":1,"method":"getHealth","params":${'['.repeat(62)}${']'.repeat(62)}}`,
        });
        assert.equal((await shallow.json()).result, 'ok');
        const batch = await fetch(node.url, {
            method: 'POST',
            body: '[{"jsonrpc":"2.0","id":1,"method":"getHealth"},{"jsonrpc":"2.0","id":2,"method":"getSlot"}]',
        });
        assert.deepEqual(
            (await batch.json()).map((r) => r.id),
            [1, 2],
        );
    }));

const MAIN = fileURLToPath(new URL('./main.mjs', import.meta.url));

// Starts main.mjs with `args`; resolves with the child and its listening line.
async function startMain(args) {
    const child = spawn(process.execPath, [MAIN, ...args], { stdio: ['ignore', 'pipe', 'pipe'] });
    let out = '';
    child.stdout.setEncoding('utf8');
    const line = await new Promise((resolve, reject) => {
        child.stdout.on('data', (chunk) => {
            out += chunk;
            if (out.includes('\n')) resolve(out.slice(0, out.indexOf('\n')));
        });
        child.once('exit', (code) => reject(new Error(`main.mjs exited with ${code}`)));
    });
    return { child, line, output: () => out };
}

test('main.mjs prints one listening line, takes the fault flags and writes the record file', async () => {
    const dir = mkdtempSync(join(tmpdir(), 'solana-node-'));
    const record = join(dir, 'record.jsonl');
    const { child, line, output } = await startMain([
        '--port',
        '0',
        '--record',
        record,
        '--unhealthy',
        '--rate-limit',
        '1',
        '--retry-after',
        '3',
        '--slot-ms',
        '0',
    ]);
    try {
        const listening = JSON.parse(line);
        assert.deepEqual(Object.keys(listening), ['listening', 'port']);
        assert.equal(listening.listening, `http://127.0.0.1:${listening.port}/`);
        const node = { url: listening.listening };
        const limited = await call(node, 'getHealth', null);
        assert.equal(limited.status, 429);
        assert.equal(limited.headers.get('retry-after'), '3');
        assert.equal((await call(node, 'getHealth', null)).error.code, -32005);
        const payer = await funded(node, 'main payer');
        const { signature } = await send(node, payer, [transfer(payer, (await signer('to')).address, 1_000_000n)]);
        const lines = readFileSync(record, 'utf8')
            .trim()
            .split('\n')
            .map((l) => JSON.parse(l));
        assert.ok(lines.some((r) => r.kind === 'request' && r.method === 'getHealth'));
        const tx = lines.find((r) => r.kind === 'transaction' && r.signature === signature);
        assert.equal(tx.feePayer, payer.address);
        assert.equal(tx.transfers[0].lamports, '1000000');
        assert.equal(output(), `${line}\n`); // nothing else on stdout
    } finally {
        child.kill('SIGTERM');
        await once(child, 'exit');
        rmSync(dir, { recursive: true, force: true });
    }
});

test('main.mjs refuses unknown flags and bad counts', async () => {
    for (const args of [
        ['--no-such-flag'],
        ['--delay-ms', 'soon'],
        ['--bank-program-id', 'short'],
        ['--port', '70000'],
    ]) {
        const child = spawn(process.execPath, [MAIN, ...args], { stdio: ['ignore', 'pipe', 'pipe'] });
        let err = '';
        child.stderr.on('data', (c) => {
            err += c;
        });
        const [code] = await once(child, 'exit');
        assert.equal(code, 2, args.join(' '));
        assert.match(err, /^solana-node: /);
    }
});
