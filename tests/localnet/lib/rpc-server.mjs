// The HTTP JSON-RPC 2.0 server both local stand-in nodes run: 127.0.0.1 only, bounded bodies and
// nesting, the record of every request, and the faults a test switches on through /control.
//
//   POST /                JSON-RPC 2.0, a single call or a batch
//   POST /control         a JSON object of faults (see applyControl); answered {"ok":true}
//                         {"on":{"method":M,"count":N,"when":"before"|"after","control":{...}}} (or a
//                         list of them) keeps the inner control until the N-th call of M from now
//                         and applies it then, before that call runs or after it is answered;
//                         {"answer":{"method":M,"count":N,"result":R}} (or "error":{code,message,data})
//                         answers the next N calls of M with R (or that error object) as given
//   GET  /control/records the records so far, as a JSON array
//   GET  /control         the faults now in force
//
// A method is `async (params, ctx) => result`; it fails with `throw new RpcError(code, message, data)`.
// Results may hold BigInt values; they are written as plain JSON numbers. Integers in requests beyond
// 2^53 are read as BigInt, so that u64 amounts keep every digit.
import { appendFileSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { parseArgs } from 'node:util';

const MAX_BODY_BYTES = 1 << 20;
// Control bodies may carry canned answers of many megabytes (hostile replies).
const MAX_CONTROL_BYTES = 64 << 20;
const MAX_DEPTH = 64;

export class RpcError extends Error {
    constructor(code, message, data) {
        super(message);
        this.code = code;
        this.data = data;
    }
}

const PARSE_ERROR = -32700;
const INVALID_REQUEST = -32600;
const METHOD_NOT_FOUND = -32601;
const INVALID_PARAMS = -32602;
const INTERNAL_ERROR = -32603;

export function invalidParams(message) {
    return new RpcError(INVALID_PARAMS, `Invalid params: ${message}`);
}

// --- JSON with depth bound and exact integers ---------------------------------------------------

class JsonSyntaxError extends Error {}

// Parses `text` as JSON, refusing nesting deeper than `maxDepth`. Integers outside the safe range
// become BigInt.
export function parseJson(text, maxDepth = MAX_DEPTH) {
    let i = 0;
    const fail = (what) => {
        throw new JsonSyntaxError(`${what} at offset ${i}`);
    };
    const ws = () => {
        while (i < text.length) {
            const c = text.charCodeAt(i);
            if (c === 0x20 || c === 0x09 || c === 0x0a || c === 0x0d) i += 1;
            else break;
        }
    };
    const string = () => {
        const start = i;
        i += 1;
        let simple = true;
        while (i < text.length) {
            const c = text.charCodeAt(i);
            if (c === 0x22) break;
            if (c === 0x5c) {
                simple = false;
                i += 2;
                continue;
            }
            if (c < 0x20) fail('control character in string');
            i += 1;
        }
        if (i >= text.length) fail('unterminated string');
        i += 1;
        const raw = text.slice(start, i);
        return simple ? raw.slice(1, -1) : JSON.parse(raw);
    };
    const number = () => {
        const m = /^-?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?/.exec(text.slice(i, i + 400));
        if (!m) fail('bad number');
        i += m[0].length;
        if (!m[2] && !m[3]) {
            const n = Number(m[0]);
            return Number.isSafeInteger(n) ? n : BigInt(m[0]);
        }
        return Number(m[0]);
    };
    const value = (depth) => {
        ws();
        const c = text[i];
        if (c === '{' || c === '[') {
            if (depth >= maxDepth) throw new JsonSyntaxError(`nesting deeper than ${maxDepth}`);
            i += 1;
            ws();
            if (c === '[') {
                const out = [];
                if (text[i] === ']') {
                    i += 1;
                    return out;
                }
                for (;;) {
                    out.push(value(depth + 1));
                    ws();
                    if (text[i] === ',') i += 1;
                    else if (text[i] === ']') {
                        i += 1;
                        return out;
                    } else fail('expected , or ]');
                }
            }
            const out = {};
            if (text[i] === '}') {
                i += 1;
                return out;
            }
            for (;;) {
                ws();
                if (text[i] !== '"') fail('expected a key');
                const key = string();
                ws();
                if (text[i] !== ':') fail('expected :');
                i += 1;
                Object.defineProperty(out, key, {
                    value: value(depth + 1),
                    enumerable: true,
                    writable: true,
                    configurable: true,
                });
                ws();
                if (text[i] === ',') i += 1;
                else if (text[i] === '}') {
                    i += 1;
                    return out;
                } else fail('expected , or }');
            }
        }
        if (c === '"') return string();
        if (c === '-' || (c >= '0' && c <= '9')) return number();
        for (const [word, v] of [
            ['true', true],
            ['false', false],
            ['null', null],
        ]) {
            if (text.startsWith(word, i)) {
                i += word.length;
                return v;
            }
        }
        fail('unexpected character');
    };
    const out = value(0);
    ws();
    if (i !== text.length) fail('trailing characters');
    return out;
}

// JSON text of `value`; BigInt as a plain number, undefined members left out.
export function toJson(value) {
    return JSON.stringify(value, (_key, v) => (typeof v === 'bigint' ? `\u0000big:${v}` : v)).replace(
        /"\\u0000big:(-?[0-9]+)"/g,
        '$1',
    );
}

// --- faults -------------------------------------------------------------------------------------

// The faults both nodes know. A node adds its own through `extraFaults` and `onControl`.
export function defaultFaults() {
    return {
        rateLimit: { count: 0, retryAfter: null },
        blockhashNotFound: 0,
        healthy: true,
        delayMs: 0,
        failAccountReads: 0,
    };
}

// Takes one from the counter `name`; true when it was above zero (the fault fires now).
export function takeFault(faults, name) {
    if (faults[name] > 0) {
        faults[name] -= 1;
        return true;
    }
    return false;
}

const isCount = (v) => Number.isSafeInteger(v) && v >= 0;

// Applies the common members of a control object; returns the names it did not know.
function applyControl(faults, body) {
    const unknown = [];
    for (const [key, v] of Object.entries(body)) {
        switch (key) {
            case 'rateLimit':
                if (
                    v === null ||
                    typeof v !== 'object' ||
                    !isCount(v.count) ||
                    !(v.retryAfter === undefined || v.retryAfter === null || typeof v.retryAfter === 'string')
                ) {
                    throw new Error('rateLimit must be {"count":N,"retryAfter":"S"|null}');
                }
                faults.rateLimit = { count: v.count, retryAfter: v.retryAfter ?? null };
                break;
            case 'blockhashNotFound':
            case 'failAccountReads':
            case 'delayMs':
                if (!isCount(v)) throw new Error(`${key} must be a count`);
                faults[key] = v;
                break;
            case 'healthy':
                if (typeof v !== 'boolean') throw new Error('healthy must be true or false');
                faults.healthy = v;
                break;
            default:
                unknown.push(key);
        }
    }
    return unknown;
}

// Command-line flags of the common faults, in node:util parseArgs form, and their reading.
const commonFlagOptions = {
    port: { type: 'string', default: '0' },
    record: { type: 'string' },
    'rate-limit': { type: 'string' },
    'retry-after': { type: 'string' },
    'blockhash-not-found': { type: 'string' },
    unhealthy: { type: 'boolean' },
    'delay-ms': { type: 'string' },
    'fail-account-reads': { type: 'string' },
};

export function countFlag(values, name, fallback = 0) {
    const text = values[name];
    if (text === undefined) return fallback;
    if (!/^[0-9]+$/.test(text)) throw new Error(`--${name} takes a whole number, not "${text}"`);
    return Number(text);
}

//! A node's command line: the common flags and its own `options` (parseArgs form), read strictly.
//! Gives {values, fail}; fail(message) ends the process with status 2 after writing "NAME: message"
//! (and `usage`, when given) to stderr, as a bad flag does.
export function readNodeFlags(name, options, usage) {
    const fail = (message) => {
        process.stderr.write(`${name}: ${message}\n${usage ? `${usage}\n` : ''}`);
        process.exit(2);
    };
    try {
        const { values } = parseArgs({ options: { ...commonFlagOptions, ...options }, strict: true });
        return { values, fail };
    } catch (error) {
        return fail(error.message);
    }
}

//! On SIGINT or SIGTERM: awaits `close()`, then exits with status 0.
export function closeOnSignals(close) {
    const stop = () => close().finally(() => process.exit(0));
    process.on('SIGINT', stop);
    process.on('SIGTERM', stop);
}

export function faultsFromFlags(values) {
    const faults = defaultFaults();
    faults.rateLimit = { count: countFlag(values, 'rate-limit'), retryAfter: values['retry-after'] ?? null };
    faults.blockhashNotFound = countFlag(values, 'blockhash-not-found');
    faults.healthy = !values.unhealthy;
    faults.delayMs = countFlag(values, 'delay-ms');
    faults.failAccountReads = countFlag(values, 'fail-account-reads');
    return faults;
}

// --- the server ---------------------------------------------------------------------------------

function errorObject(error) {
    if (error instanceof RpcError) {
        const out = { code: error.code, message: error.message };
        if (error.data !== undefined) out.data = error.data;
        return out;
    }
    return { code: INTERNAL_ERROR, message: `Internal error: ${error?.message ?? error}` };
}

const validId = (id) => id === null || typeof id === 'string' || typeof id === 'number' || typeof id === 'bigint';

// Starts the server. Options:
//   port        0 for a free one
//   record      path of the JSON-lines record file (truncated at start), or undefined
//   methods     {name: async (params, ctx) => result}; ctx = {faults, record, method, server}
//   faults      the starting faults (defaultFaults() when none)
//   onControl   (body, faults) => void for the members applyControl did not know; throws to refuse
//   printListening  print the listening line on stdout (default true)
// Returns {url, port, faults, records, record(entry), close()}.
export async function startRpcServer({ port = 0, record, methods, faults, onControl, printListening = true }) {
    const state = faults ?? defaultFaults();
    const records = [];
    if (record) writeFileSync(record, '');
    const addRecord = (entry) => {
        records.push(entry);
        if (record) appendFileSync(record, toJson(entry) + '\n');
    };

    // Controls waiting for a call: [{method, left, when, control}], in the order they were armed.
    const triggers = [];
    const armTriggers = (v) => {
        for (const t of Array.isArray(v) ? v : [v]) {
            if (
                t === null ||
                typeof t !== 'object' ||
                typeof t.method !== 'string' ||
                !Number.isSafeInteger(t.count) ||
                t.count < 1 ||
                !(t.when === undefined || t.when === 'before' || t.when === 'after') ||
                t.control === null ||
                typeof t.control !== 'object' ||
                Array.isArray(t.control)
            ) {
                throw new Error(
                    'on must be {"method":M,"count":N>=1,"when":"before"|"after","control":{...}} or a list of them',
                );
            }
            triggers.push({ method: t.method, left: t.count, when: t.when ?? 'after', control: t.control });
        }
    };
    // Canned answers: [{method, left, result | error}], the first one of a method answers it.
    const answers = [];
    const armAnswers = (v) => {
        for (const a of Array.isArray(v) ? v : [v]) {
            const error = a?.error;
            const errorOk =
                error === undefined ||
                (error !== null &&
                    typeof error === 'object' &&
                    Number.isSafeInteger(error.code) &&
                    typeof error.message === 'string');
            if (
                a === null ||
                typeof a !== 'object' ||
                typeof a.method !== 'string' ||
                !Number.isSafeInteger(a.count) ||
                a.count < 1 ||
                !errorOk ||
                'result' in a === (error !== undefined)
            ) {
                throw new Error(
                    'answer must be {"method":M,"count":N>=1} with "result":R or "error":{"code":C,"message":T}, or a list of them',
                );
            }
            answers.push({
                method: a.method,
                left: a.count,
                ...(error === undefined ? { result: a.result } : { error }),
            });
        }
    };
    const takeAnswer = (method) => {
        const a = answers.find((x) => x.method === method);
        if (!a) return null;
        a.left -= 1;
        if (a.left === 0) answers.splice(answers.indexOf(a), 1);
        return a;
    };
    const applyAll = async (control) => {
        const unknown = applyControl(state, control).filter((k) => k !== 'on' && k !== 'answer');
        if ('on' in control) armTriggers(control.on);
        if ('answer' in control) armAnswers(control.answer);
        if (unknown.length > 0) {
            if (!onControl) throw new Error(`unknown control member(s): ${unknown.join(', ')}`);
            await onControl(Object.fromEntries(unknown.map((k) => [k, control[k]])), state);
        }
    };
    // Counts a call of `method` at `when` and applies every control whose call it is.
    const fire = async (method, when) => {
        for (const t of triggers.filter((x) => x.method === method && x.when === when)) {
            t.left -= 1;
            if (t.left > 0) continue;
            triggers.splice(triggers.indexOf(t), 1);
            const entry = { kind: 'control', on: method, when, control: t.control, time: new Date().toISOString() };
            try {
                await applyAll(t.control);
                addRecord(entry);
            } catch (error) {
                process.stderr.write(`control on ${method}: ${error.message}\n`);
                addRecord({ ...entry, error: error.message });
            }
        }
    };

    const callOne = async (call, ctxBase) => {
        if (
            call === null ||
            typeof call !== 'object' ||
            Array.isArray(call) ||
            call.jsonrpc !== '2.0' ||
            typeof call.method !== 'string' ||
            (call.id !== undefined && !validId(call.id)) ||
            !(call.params === undefined || call.params === null || typeof call.params === 'object')
        ) {
            return {
                jsonrpc: '2.0',
                error: { code: INVALID_REQUEST, message: 'Invalid request' },
                id: validId(call?.id) ? call.id : null,
            };
        }
        addRecord({
            kind: 'request',
            method: call.method,
            params: call.params ?? null,
            time: new Date().toISOString(),
        });
        const method = Object.hasOwn(methods, call.method) ? methods[call.method] : undefined;
        let reply;
        await fire(call.method, 'before');
        const canned = takeAnswer(call.method);
        if (canned) {
            addRecord({ kind: 'answer', method: call.method, time: new Date().toISOString() });
            reply =
                'error' in canned
                    ? { jsonrpc: '2.0', error: canned.error, id: call.id ?? null }
                    : { jsonrpc: '2.0', result: canned.result, id: call.id ?? null };
        } else if (!method) {
            reply = {
                jsonrpc: '2.0',
                error: { code: METHOD_NOT_FOUND, message: 'Method not found' },
                id: call.id ?? null,
            };
        } else {
            try {
                // Null parameters are taken as none: Solana's clients send "params":null.
                const result = await method(call.params ?? [], { ...ctxBase, method: call.method });
                reply = { jsonrpc: '2.0', result: result === undefined ? null : result, id: call.id ?? null };
            } catch (error) {
                if (!(error instanceof RpcError)) process.stderr.write(`${call.method}: ${error?.stack ?? error}\n`);
                reply = { jsonrpc: '2.0', error: errorObject(error), id: call.id ?? null };
            }
        }
        await fire(call.method, 'after');
        return call.id === undefined ? undefined : reply; // a notification gets no reply
    };

    const send = (res, status, body, headers = {}) => {
        const text = typeof body === 'string' ? body : toJson(body);
        res.writeHead(status, {
            'Content-Type': 'application/json',
            'Content-Length': Buffer.byteLength(text),
            ...headers,
        });
        res.end(text);
    };
    const delayed = (fn) => {
        if (state.delayMs > 0) setTimeout(fn, state.delayMs);
        else fn();
    };

    const readBody = (req, limit) =>
        new Promise((resolve) => {
            const chunks = [];
            let size = 0;
            let over = false;
            req.on('data', (chunk) => {
                size += chunk.length;
                if (size > limit) over = true;
                else chunks.push(chunk);
            });
            req.on('end', () => resolve(over ? null : Buffer.concat(chunks).toString('utf8')));
            req.on('error', () => resolve(null));
        });

    let api;
    const handle = async (req, res) => {
        const path = new URL(req.url, 'http://127.0.0.1').pathname;
        const declared = Number(req.headers['content-length'] ?? 0);
        const limit = path === '/control' ? MAX_CONTROL_BYTES : MAX_BODY_BYTES;
        if (declared > limit) {
            // The body is read and dropped before the answer: a socket closed with unread bytes is
            // reset, and the reset can take the answer with it before the client has read it.
            req.on('error', () => req.destroy());
            req.on('end', () =>
                send(
                    res,
                    413,
                    {
                        jsonrpc: '2.0',
                        error: { code: INVALID_REQUEST, message: `Request body larger than ${limit} bytes` },
                        id: null,
                    },
                    { Connection: 'close' },
                ),
            );
            req.resume();
            return;
        }
        const body = await readBody(req, limit);
        if (body === null) {
            send(res, 413, {
                jsonrpc: '2.0',
                error: { code: INVALID_REQUEST, message: `Request body larger than ${limit} bytes` },
                id: null,
            });
            return;
        }

        if (path === '/control' || path === '/control/records') {
            if (req.method === 'GET' && path === '/control/records') return send(res, 200, records);
            if (req.method === 'GET' && path === '/control') return send(res, 200, state);
            if (req.method !== 'POST' || path !== '/control')
                return send(res, 405, { ok: false, error: 'method not allowed' });
            try {
                const control = parseJson(body);
                if (control === null || typeof control !== 'object' || Array.isArray(control))
                    throw new Error('a control request is a JSON object');
                await applyAll(control);
                return send(res, 200, { ok: true });
            } catch (error) {
                return send(res, 400, { ok: false, error: error.message });
            }
        }
        if (path !== '/' || req.method !== 'POST') {
            return send(res, 404, {
                jsonrpc: '2.0',
                error: { code: METHOD_NOT_FOUND, message: 'Not found: JSON-RPC is served by POST /' },
                id: null,
            });
        }

        if (takeFault(state.rateLimit, 'count')) {
            let limited = null; // the method the 429 held back, when the body names one
            try {
                limited = parseJson(body)?.method ?? null;
            } catch {
                limited = null;
            }
            addRecord({
                kind: 'request',
                method: null,
                params: null,
                time: new Date().toISOString(),
                answered: 429,
                limited,
            });
            const headers = state.rateLimit.retryAfter !== null ? { 'Retry-After': state.rateLimit.retryAfter } : {};
            return delayed(() =>
                send(
                    res,
                    429,
                    { jsonrpc: '2.0', error: { code: 429, message: 'Too many requests' }, id: null },
                    headers,
                ),
            );
        }

        let parsed;
        try {
            parsed = parseJson(body);
        } catch (error) {
            const message = error instanceof JsonSyntaxError ? `Parse error: ${error.message}` : 'Parse error';
            return delayed(() => send(res, 200, { jsonrpc: '2.0', error: { code: PARSE_ERROR, message }, id: null }));
        }
        const ctxBase = { faults: state, record: addRecord, server: api };
        let reply;
        if (Array.isArray(parsed)) {
            if (parsed.length === 0)
                reply = { jsonrpc: '2.0', error: { code: INVALID_REQUEST, message: 'Invalid request' }, id: null };
            else {
                const replies = [];
                for (const call of parsed) {
                    const one = await callOne(call, ctxBase); // in order: a batch may depend on itself
                    if (one !== undefined) replies.push(one);
                }
                reply = replies.length > 0 ? replies : undefined;
            }
        } else {
            reply = await callOne(parsed, ctxBase);
        }
        delayed(() => {
            if (reply === undefined) {
                res.writeHead(204);
                res.end();
            } else send(res, 200, reply);
        });
    };

    const server = createServer((req, res) => {
        handle(req, res).catch((error) => {
            process.stderr.write(`request failed: ${error?.stack ?? error}\n`);
            if (!res.headersSent) send(res, 500, { jsonrpc: '2.0', error: errorObject(error), id: null });
        });
    });
    server.keepAliveTimeout = 5000;
    await new Promise((resolve, reject) => {
        server.once('error', reject);
        server.listen(port, '127.0.0.1', resolve);
    });
    const actual = server.address().port;
    const url = `http://127.0.0.1:${actual}/`;
    if (printListening) process.stdout.write(JSON.stringify({ listening: url, port: actual }) + '\n');
    api = {
        url,
        port: actual,
        faults: state,
        records,
        record: addRecord,
        close: () =>
            new Promise((resolve) => {
                server.closeAllConnections?.();
                server.close(() => resolve());
            }),
    };
    return api;
}
