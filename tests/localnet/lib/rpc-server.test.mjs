// The shared JSON-RPC server: exact integers and nesting bounds of its JSON reader, BigInt output,
// the JSON-RPC envelope (errors, notifications, batches, null parameters), control requests, the
// records, and both nodes' end with their standard input.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { createInterface } from 'node:readline';
import { test } from 'node:test';
import { RpcError, parseJson, startRpcServer, toJson } from './rpc-server.mjs';

test('the JSON reader keeps u64 digits and bounds nesting', () => {
    const cases = [
        ['18446744073709551615', 18446744073709551615n],
        ['9007199254740991', 9007199254740991],
        ['-9007199254740993', -9007199254740993n],
        ['1.5e3', 1500],
        ['{"a":[1,{"b":"\\u00e9\\n"}]}', { a: [1, { b: 'é\n' }] }],
        ['{"__proto__":1}', JSON.parse('{"__proto__":1}')],
    ];
    for (const [text, value] of cases) assert.deepEqual(parseJson(text), value, text);
    for (const bad of ['', '[1,]', '{"a" 1}', '01', '"open', 'nul', '[1] x', '"\u0001"'])
        assert.throws(() => parseJson(bad), bad);
    assert.deepEqual(parseJson('['.repeat(64) + ']'.repeat(64)).flat(70), []);
    assert.throws(() => parseJson('['.repeat(65) + ']'.repeat(65)), /nesting deeper than 64/);
    assert.equal(
        toJson({ lamports: 18446744073709551615n, list: [1n, 'x'] }),
        '{"lamports":18446744073709551615,"list":[1,"x"]}',
    );
});

test('envelope: results, errors, notifications, batches and null parameters', async () => {
    const server = await startRpcServer({
        port: 0,
        printListening: false,
        methods: {
            echo: async (params) => params,
            fail: async () => {
                throw new RpcError(-32005, 'Node is unhealthy', { numSlotsBehind: null });
            },
            crash: async () => {
                throw new Error('bug');
            },
        },
        onControl: (body) => {
            if (!('custom' in body)) throw new Error('unknown');
        },
    });
    const post = async (body, path = '') => {
        const r = await fetch(server.url + path, { method: 'POST', body });
        return [r.status, r.status === 204 ? null : await r.text()];
    };
    try {
        const cases = [
            [
                '{"jsonrpc":"2.0","id":7,"method":"echo","params":[18446744073709551615]}',
                200,
                '{"jsonrpc":"2.0","result":[18446744073709551615],"id":7}',
            ],
            ['{"jsonrpc":"2.0","id":"a","method":"echo","params":null}', 200, '{"jsonrpc":"2.0","result":[],"id":"a"}'],
            [
                '{"jsonrpc":"2.0","id":1,"method":"fail"}',
                200,
                '{"jsonrpc":"2.0","error":{"code":-32005,"message":"Node is unhealthy","data":{"numSlotsBehind":null}},"id":1}',
            ],
            [
                '{"jsonrpc":"2.0","id":1,"method":"crash"}',
                200,
                '{"jsonrpc":"2.0","error":{"code":-32603,"message":"Internal error: bug"},"id":1}',
            ],
            [
                '{"jsonrpc":"2.0","id":1,"method":"nope"}',
                200,
                '{"jsonrpc":"2.0","error":{"code":-32601,"message":"Method not found"},"id":1}',
            ],
            [
                '{"jsonrpc":"1.0","id":1,"method":"echo"}',
                200,
                '{"jsonrpc":"2.0","error":{"code":-32600,"message":"Invalid request"},"id":1}',
            ],
            [
                '{"jsonrpc":"2.0","id":1,"method":"echo","params":5}',
                200,
                '{"jsonrpc":"2.0","error":{"code":-32600,"message":"Invalid request"},"id":1}',
            ],
            ['[]', 200, '{"jsonrpc":"2.0","error":{"code":-32600,"message":"Invalid request"},"id":null}'],
            ['{"jsonrpc":"2.0","method":"echo"}', 204, null],
            [
                '[{"jsonrpc":"2.0","method":"echo"},{"jsonrpc":"2.0","id":2,"method":"echo","params":[1]}]',
                200,
                '[{"jsonrpc":"2.0","result":[1],"id":2}]',
            ],
        ];
        for (const [body, status, reply] of cases) assert.deepEqual(await post(body), [status, reply], body);
        assert.equal((await post('{oops'))[1].includes('"code":-32700'), true);

        assert.deepEqual(await post('{"custom":1,"delayMs":0}', 'control'), [200, '{"ok":true}']);
        for (const bad of ['{"rateLimit":{"count":-1}}', '{"healthy":"no"}', '{"other":1}', '[1]']) {
            assert.equal((await post(bad, 'control'))[0], 400, bad);
        }
        const records = parseJson(await (await fetch(`${server.url}control/records`)).text());
        assert.deepEqual(
            records.slice(0, 2).map((r) => [r.kind, r.method, r.params]),
            [
                ['request', 'echo', [18446744073709551615n]],
                ['request', 'echo', null],
            ],
        );
        assert.equal((await fetch(`${server.url}elsewhere`, { method: 'POST', body: '{}' })).status, 404);
    } finally {
        await server.close();
    }
});

test('controls armed on a call, canned answers, and a refused list that arms nothing', async () => {
    const server = await startRpcServer({
        port: 0,
        printListening: false,
        methods: { echo: async (params) => params },
    });
    const call = async (id) => {
        const r = await fetch(server.url, { method: 'POST', body: `{"jsonrpc":"2.0","id":${id},"method":"echo"}` });
        return r.text();
    };
    const control = async (body) => (await fetch(`${server.url}control`, { method: 'POST', body })).status;
    try {
        // The second call of echo, before it runs, arms one canned error for it; the first is as
        // the method answers, the third after the canned one again.
        const armed = {
            on: {
                method: 'echo',
                count: 2,
                when: 'before',
                control: { answer: { method: 'echo', count: 1, error: { code: -32000, message: 'canned' } } },
            },
            answer: { method: 'echo', count: 1, result: 'first' },
        };
        assert.equal(await control(JSON.stringify(armed)), 200);
        assert.deepEqual(
            [await call(1), await call(2), await call(3)],
            [
                '{"jsonrpc":"2.0","result":"first","id":1}',
                '{"jsonrpc":"2.0","error":{"code":-32000,"message":"canned"},"id":2}',
                '{"jsonrpc":"2.0","result":[],"id":3}',
            ],
        );
        const refused = {
            answer: [
                { method: 'echo', count: 1, result: 1 },
                { method: 'echo', count: 0, result: 2 },
            ],
        };
        assert.equal(await control(JSON.stringify(refused)), 400);
        assert.equal(await call(4), '{"jsonrpc":"2.0","result":[],"id":4}');
        assert.deepEqual(
            server.records.map((r) => [r.kind, r.on ?? r.method]),
            [
                ['request', 'echo'],
                ['answer', 'echo'],
                ['request', 'echo'],
                ['control', 'echo'],
                ['answer', 'echo'],
                ['request', 'echo'],
                ['request', 'echo'],
            ],
        );
    } finally {
        await server.close();
    }
});

test('with --exit-with-stdin both nodes stop once their standard input ends', async () => {
    for (const main of ['../solana-node/main.mjs', '../zelora-node/main.mjs']) {
        const child = spawn(process.execPath, [new URL(main, import.meta.url).pathname, '--exit-with-stdin'], {
            stdio: ['pipe', 'pipe', 'inherit'],
        });
        const exited = once(child, 'exit');
        const [line] = await once(createInterface({ input: child.stdout }), 'line');
        const { listening } = JSON.parse(line);
        const health = { jsonrpc: '2.0', id: 1, method: 'getHealth' };
        const asked = await fetch(listening, { method: 'POST', body: JSON.stringify(health) });
        assert.equal((await asked.json()).result, 'ok', main);
        // What comes in on the pipe changes nothing; its end stops the node.
        child.stdin.write('anything\n');
        child.stdin.end();
        assert.deepEqual(await exited, [0, null], main);
        await assert.rejects(fetch(listening, { method: 'POST', body: JSON.stringify(health) }), main);
    }
});
