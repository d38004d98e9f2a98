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
export const INVALID_REQUEST = -32600;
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
    host: { type: 'string', default: '127.0.0.1' },
    record: { type: 'string' },
    'rate-limit': { type: 'string' },
    'retry-after': { type: 'string' },
    'blockhash-not-found': { type: 'string' },
    unhealthy: { type: 'boolean' },
    'delay-ms': { type: 'string' },
    'fail-account-reads': { type: 'string' },
    'exit-with-stdin': { type: 'boolean' },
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

//! On SIGINT or SIGTERM, and with `stdin` also when standard input ends (its writer is gone, the
//! --exit-with-stdin flag): awaits `close()`, then exits with status 0. What arrives on standard
//! input is read and dropped.
export function closeOnSignals(close, { stdin = false } = {}) {
    let stopping = false;
    const stop = () => {
        if (stopping) return;
        stopping = true;
        close().finally(() => process.exit(0));
    };
    process.on('SIGINT', stop);
    process.on('SIGTERM', stop);
    if (stdin) {
        process.stdin.on('end', stop);
        process.stdin.on('error', stop);
        process.stdin.resume();
    }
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

// --- the record of requests --------------------------------------------------------------------

// The records in memory and, when `path` is given, one JSON line each in that file (truncated now).
function createRecorder(path) {
    const records = [];
    if (path) writeFileSync(path, '');
    const add = (entry) => {
        records.push(entry);
        if (path) appendFileSync(path, toJson(entry) + '\n');
    };
    return { records, add };
}

const now = () => new Date().toISOString();

// --- controls: faults, controls armed on a call, canned answers ----------------------------------

const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
const isCallCount = (v) => Number.isSafeInteger(v) && v >= 1;
const listOf = (v) => (Array.isArray(v) ? v : [v]);

// One member of "on" as armed: {method, left, when, control}.
function readTrigger(t) {
    if (
        t === null ||
        typeof t !== 'object' ||
        typeof t.method !== 'string' ||
        !isCallCount(t.count) ||
        !(t.when === undefined || t.when === 'before' || t.when === 'after') ||
        !isObject(t.control)
    ) {
        throw new Error(
            'on must be {"method":M,"count":N>=1,"when":"before"|"after","control":{...}} or a list of them',
        );
    }
    return { method: t.method, left: t.count, when: t.when ?? 'after', control: t.control };
}

// One member of "answer" as armed: {method, left, result | error}.
function readAnswer(a) {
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
        !isCallCount(a.count) ||
        !errorOk ||
        'result' in a === (error !== undefined)
    ) {
        throw new Error(
            'answer must be {"method":M,"count":N>=1} with "result":R or "error":{"code":C,"message":T}, or a list of them',
        );
    }
    return { method: a.method, left: a.count, ...(error === undefined ? { result: a.result } : { error }) };
}

// Counts one use of the first entry of `list` for `method`; gives that entry, or null when none is
// armed. An entry is dropped with its last use.
function takeFirst(list, method) {
    const entry = list.find((x) => x.method === method);
    if (!entry) return null;
    entry.left -= 1;
    if (entry.left === 0) list.splice(list.indexOf(entry), 1);
    return entry;
}

// The control state of a server over `faults`: apply(control) takes a control object (the node's
// own members go to `onControl`), fire(method, when) counts a call for the armed controls, and
// takeAnswer(method) gives the canned answer of a call or null.
function createControls({ faults, onControl, addRecord }) {
    const triggers = []; // in the order they were armed
    const answers = []; // the first one of a method answers it

    const apply = async (control) => {
        const unknown = applyControl(faults, control).filter((k) => k !== 'on' && k !== 'answer');
        if ('on' in control) triggers.push(...listOf(control.on).map(readTrigger));
        if ('answer' in control) answers.push(...listOf(control.answer).map(readAnswer));
        if (unknown.length > 0) {
            if (!onControl) throw new Error(`unknown control member(s): ${unknown.join(', ')}`);
            await onControl(Object.fromEntries(unknown.map((k) => [k, control[k]])), faults);
        }
    };

    // Counts a call of `method` at `when` and applies every control whose call it is.
    const fire = async (method, when) => {
        for (const t of triggers.filter((x) => x.method === method && x.when === when)) {
            t.left -= 1;
            if (t.left > 0) continue;
            triggers.splice(triggers.indexOf(t), 1);
            const entry = { kind: 'control', on: method, when, control: t.control, time: now() };
            try {
                await apply(t.control);
                addRecord(entry);
            } catch (error) {
                process.stderr.write(`control on ${method}: ${error.message}\n`);
                addRecord({ ...entry, error: error.message });
            }
        }
    };

    return { apply, fire, takeAnswer: (method) => takeFirst(answers, method) };
}

// --- JSON-RPC dispatch ---------------------------------------------------------------------------

function errorObject(error) {
    if (error instanceof RpcError) {
        const out = { code: error.code, message: error.message };
        if (error.data !== undefined) out.data = error.data;
        return out;
    }
    return { code: INTERNAL_ERROR, message: `Internal error: ${error?.message ?? error}` };
}

const validId = (id) => id === null || typeof id === 'string' || typeof id === 'number' || typeof id === 'bigint';

const errorReply = (code, message, id = null) => ({ jsonrpc: '2.0', error: { code, message }, id });

const isCall = (call) =>
    isObject(call) &&
    call.jsonrpc === '2.0' &&
    typeof call.method === 'string' &&
    (call.id === undefined || validId(call.id)) &&
    (call.params === undefined || call.params === null || typeof call.params === 'object');

// Runs the JSON-RPC requests of a body: dispatch(parsed, ctx) gives the reply value, or undefined
// when there is none to send (notifications only). ctx = {faults, record, server}.
function createDispatcher({ methods, controls, addRecord }) {
    // The reply body of `call` before its id is added: a canned answer, the method's or its error.
    const answer = async (call, ctx) => {
        const canned = controls.takeAnswer(call.method);
        if (canned) {
            addRecord({ kind: 'answer', method: call.method, time: now() });
            return 'error' in canned ? { error: canned.error } : { result: canned.result };
        }
        const method = Object.hasOwn(methods, call.method) ? methods[call.method] : undefined;
        if (!method) return { error: { code: METHOD_NOT_FOUND, message: 'Method not found' } };
        try {
            // Null parameters are taken as none: Solana's clients send "params":null.
            const result = await method(call.params ?? [], { ...ctx, method: call.method });
            return { result: result === undefined ? null : result };
        } catch (error) {
            if (!(error instanceof RpcError)) process.stderr.write(`${call.method}: ${error?.stack ?? error}\n`);
            return { error: errorObject(error) };
        }
    };

    const callOne = async (call, ctx) => {
        if (!isCall(call)) return errorReply(INVALID_REQUEST, 'Invalid request', validId(call?.id) ? call.id : null);
        addRecord({ kind: 'request', method: call.method, params: call.params ?? null, time: now() });
        await controls.fire(call.method, 'before');
        const reply = { jsonrpc: '2.0', ...(await answer(call, ctx)), id: call.id ?? null };
        await controls.fire(call.method, 'after');
        return call.id === undefined ? undefined : reply; // a notification gets no reply
    };

    return async (parsed, ctx) => {
        if (!Array.isArray(parsed)) return callOne(parsed, ctx);
        if (parsed.length === 0) return errorReply(INVALID_REQUEST, 'Invalid request');
        const replies = [];
        for (const call of parsed) {
            const one = await callOne(call, ctx); // in order: a batch may depend on itself
            if (one !== undefined) replies.push(one);
        }
        return replies.length > 0 ? replies : undefined;
    };
}

// --- the HTTP edge -------------------------------------------------------------------------------

function send(res, status, body, headers = {}) {
    const text = typeof body === 'string' ? body : toJson(body);
    res.writeHead(status, {
        'Content-Type': 'application/json',
        'Content-Length': Buffer.byteLength(text),
        ...headers,
    });
    res.end(text);
}

// The body as text, or null when it is larger than `limit` bytes or the request fails.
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

const tooLarge = (limit) => errorReply(INVALID_REQUEST, `Request body larger than ${limit} bytes`);

// The /control paths: the records, the faults, or a control object applied.
async function serveControl(req, res, path, body, { faults, records, controls }) {
    if (req.method === 'GET' && path === '/control/records') return send(res, 200, records);
    if (req.method === 'GET' && path === '/control') return send(res, 200, faults);
    if (req.method !== 'POST' || path !== '/control') return send(res, 405, { ok: false, error: 'method not allowed' });
    try {
        const control = parseJson(body);
        if (!isObject(control)) throw new Error('a control request is a JSON object');
        await controls.apply(control);
        return send(res, 200, { ok: true });
    } catch (error) {
        return send(res, 400, { ok: false, error: error.message });
    }
}

// The request handler of a server: body limits, /control, the rate-limit fault, JSON-RPC on POST /
// and the delay fault on every JSON-RPC answer. `context()` gives the ctx of the methods.
function createHandler({ faults, records, addRecord, controls, dispatch, context }) {
    const delayed = (fn) => {
        if (faults.delayMs > 0) setTimeout(fn, faults.delayMs);
        else fn();
    };

    // Answers 429 and records the request the fault held back, naming its method when it has one.
    const rateLimited = (res, body) => {
        let limited = null;
        try {
            limited = parseJson(body)?.method ?? null;
        } catch {
            limited = null;
        }
        addRecord({ kind: 'request', method: null, params: null, time: now(), answered: 429, limited });
        const headers = faults.rateLimit.retryAfter !== null ? { 'Retry-After': faults.rateLimit.retryAfter } : {};
        delayed(() => send(res, 429, errorReply(429, 'Too many requests'), headers));
    };

    return async (req, res) => {
        const path = new URL(req.url, 'http://127.0.0.1').pathname;
        const declared = Number(req.headers['content-length'] ?? 0);
        const limit = path === '/control' ? MAX_CONTROL_BYTES : MAX_BODY_BYTES;
        if (declared > limit) {
            // The body is read and dropped before the answer: a socket closed with unread bytes is
            // reset, and the reset can take the answer with it before the client has read it.
            req.on('error', () => req.destroy());
            req.on('end', () => send(res, 413, tooLarge(limit), { Connection: 'close' }));
            req.resume();
            return;
        }
        const body = await readBody(req, limit);
        if (body === null) return send(res, 413, tooLarge(limit));

        if (path === '/control' || path === '/control/records')
            return serveControl(req, res, path, body, { faults, records, controls });
        if (path !== '/' || req.method !== 'POST')
            return send(res, 404, errorReply(METHOD_NOT_FOUND, 'Not found: JSON-RPC is served by POST /'));
        if (takeFault(faults.rateLimit, 'count')) return rateLimited(res, body);

        let parsed;
        try {
            parsed = parseJson(body);
        } catch (error) {
            const message = error instanceof JsonSyntaxError ? `Parse error: ${error.message}` : 'Parse error';
            return delayed(() => send(res, 200, errorReply(PARSE_ERROR, message)));
        }
        const reply = await dispatch(parsed, context());
        delayed(() => {
            if (reply === undefined) {
                res.writeHead(204);
                res.end();
            } else send(res, 200, reply);
        });
    };
}

// --- the server ----------------------------------------------------------------------------------

// Starts the server. Options:
//   port        0 for a free one
//   host        the IPv4 address it listens on (default 127.0.0.1)
//   record      path of the JSON-lines record file (truncated at start), or undefined
//   methods     {name: async (params, ctx) => result}; ctx = {faults, record, method, server}
//   faults      the starting faults (defaultFaults() when none)
//   onControl   (body, faults) => void for the members applyControl did not know; throws to refuse
//   printListening  print the listening line on stdout (default true)
// Returns {url, port, faults, records, record(entry), close()}.
export async function startRpcServer({
    port = 0,
    host = '127.0.0.1',
    record,
    methods,
    faults,
    onControl,
    printListening = true,
}) {
    const state = faults ?? defaultFaults();
    const { records, add: addRecord } = createRecorder(record);
    const controls = createControls({ faults: state, onControl, addRecord });
    const dispatch = createDispatcher({ methods, controls, addRecord });
    let api;
    const handle = createHandler({
        faults: state,
        records,
        addRecord,
        controls,
        dispatch,
        context: () => ({ faults: state, record: addRecord, server: api }),
    });

    const server = createServer((req, res) => {
        handle(req, res).catch((error) => {
            process.stderr.write(`request failed: ${error?.stack ?? error}\n`);
            if (!res.headersSent) send(res, 500, { jsonrpc: '2.0', error: errorObject(error), id: null });
        });
    });
    // Idle connections stay open until the client closes them: a server that closed them on a timer
    // would race a client sending on one at that moment (its request fails), a race that a loaded
    // machine, whose timers fire late, loses.
    server.keepAliveTimeout = 0;
    await new Promise((resolve, reject) => {
        server.once('error', reject);
        server.listen(port, host, resolve);
    });
    const actual = server.address().port;
    const url = `http://${host}:${actual}/`;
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
