// Program-derived addresses and curve-point checks from independent implementations (@solana/kit
// for the derivation, @noble/curves for the point decoding), written as tests/data/pda.json.
// Run from tests/: node generators/pda.mjs > data/pda.json
import { getBase58Decoder, getBase58Encoder, getProgramDerivedAddress } from '@solana/kit';
import { ed25519 } from '@noble/curves/ed25519.js';
import { sha256 } from '@noble/hashes/sha2.js';

const base58Decoder = getBase58Decoder();
const base58Encoder = getBase58Encoder();
const b58 = (bytes) => base58Decoder.decode(bytes); // bytes -> text
const b58bytes = (t) => base58Encoder.encode(t); // text -> bytes
const hex = (u8) => Buffer.from(u8).toString('hex');
const text = (s) => new TextEncoder().encode(s);

// Deterministic bytes: SHA-256 of a label, stretched as needed.
function bytesOf(label, n) {
    const out = new Uint8Array(n);
    for (let i = 0, block = 0; i < n; block++) {
        const d = sha256(text(`${label}/${block}`));
        for (let j = 0; j < d.length && i < n; j++) out[i++] = d[j];
    }
    return out;
}

const programs = {
    deposit: b58(bytesOf('program/deposit', 32)),
    minter: b58(bytesOf('program/minter', 32)),
    system: '11111111111111111111111111111111',
};

async function find(seeds, programAddress) {
    try {
        const [address, bump] = await getProgramDerivedAddress({ programAddress, seeds });
        return { address, bump };
    } catch (e) {
        return { error: e.context?.__code ?? String(e) };
    }
}

const findCases = [];
const createCases = [];

async function addFind(name, seeds, program) {
    const r = await find(seeds, program);
    const c = { name, program, seeds: seeds.map(hex) };
    if (r.error !== undefined) c.none = true;
    else Object.assign(c, r);
    findCases.push(c);
    return c;
}

await addFind('deposit addresses of a key', [text('deposit_addresses'), bytesOf('recipient', 32)], programs.deposit);
await addFind('no seeds', [], programs.deposit);
await addFind('one empty seed', [new Uint8Array(0)], programs.minter);
await addFind('system program id', [text('mint')], programs.system);
await addFind('one 32-byte seed', [bytesOf('seed32', 32)], programs.minter);
await addFind(
    '15 seeds of 32 bytes',
    Array.from({ length: 15 }, (_, i) => bytesOf(`s15/${i}`, 32)),
    programs.deposit,
);
await addFind(
    '15 empty seeds',
    Array.from({ length: 15 }, () => new Uint8Array(0)),
    programs.minter,
);
await addFind(
    '16 seeds leave no room for the bump',
    Array.from({ length: 16 }, (_, i) => bytesOf(`s16/${i}`, 1)),
    programs.deposit,
);
await addFind('a seed of 33 bytes', [bytesOf('s33', 33)], programs.deposit);
await addFind(
    'integer seeds',
    [text('epoch'), new Uint8Array([7, 0, 0, 0, 0, 0, 0, 0]), new Uint8Array([1, 2, 3, 4])],
    programs.minter,
);

// Seeds whose first candidates lie on the curve: bump 255 (found at 254) and 255, 254 (found at 253),
// and the deepest skip among the labels searched.
const wanted = new Map([
    [254, 2],
    [253, 2],
]);
let deepest = null;
for (let i = 0; i < 4000 && [...wanted.values()].some((n) => n > 0); i++) {
    const seeds = [text('skip'), bytesOf(`skip/${i}`, 32)];
    const r = await find(seeds, programs.deposit);
    if (wanted.get(r.bump) > 0) {
        wanted.set(r.bump, wanted.get(r.bump) - 1);
        await addFind(`bump 255${r.bump === 253 ? ' and 254' : ''} on the curve (${i})`, seeds, programs.deposit);
    }
    if (r.bump < 253 && (!deepest || r.bump < deepest.bump)) deepest = { i, seeds, bump: r.bump };
}
if (deepest)
    await addFind(`first ${255 - deepest.bump} bumps on the curve (${deepest.i})`, deepest.seeds, programs.deposit);

// create_program_address: the found bump gives the address; every bump above it lies on the curve.
for (const c of findCases) {
    if (c.none) continue;
    const seeds = c.seeds;
    createCases.push({
        name: `${c.name}, found bump`,
        program: c.program,
        seeds: [...seeds, hex([c.bump])],
        address: c.address,
    });
    for (let b = 255; b > c.bump; b--) {
        createCases.push({
            name: `${c.name}, bump ${b}`,
            program: c.program,
            seeds: [...seeds, hex([b])],
            on_curve: true,
        });
    }
}

// Curve-point decoding with ZIP-215 rules (sign bit ignored for x = 0, y >= p accepted): the
// on-curve test of address derivation and of key-pair checks.
const P = 2n ** 255n - 19n;
const le = (n) => {
    const out = new Uint8Array(32);
    for (let i = 0; i < 32; i++) {
        out[i] = Number(n & 0xffn);
        n >>= 8n;
    }
    return out;
};
function onCurve(bytes) {
    try {
        ed25519.Point.fromBytes(bytes, true);
        return true;
    } catch {
        return false;
    }
}
const points = [];
const addPoint = (name, bytes) => points.push({ name, bytes: hex(bytes), on_curve: onCurve(bytes) });
for (const [name, y] of [
    ['y = 0', 0n],
    ['y = 1', 1n],
    ['y = 2', 2n],
    ['y = p - 1', P - 1n],
    ['y = p', P],
    ['y = p + 1', P + 1n],
    ['y = 2^255 - 1', 2n ** 255n - 1n],
]) {
    addPoint(name, le(y));
    const signed = le(y);
    signed[31] |= 0x80;
    addPoint(`${name}, sign bit set`, signed);
}
addPoint('base point', ed25519.Point.BASE.toBytes());
for (let i = 0; i < 40; i++) addPoint(`random ${i}`, bytesOf(`point/${i}`, 32));

// Round-trips of the base58 codec on keys.
const base58 = [];
for (const [name, bytes] of [
    ['zero', new Uint8Array(32)],
    ['ones', new Uint8Array(32).fill(0xff)],
    ['leading zeros', Uint8Array.from([0, 0, 0, ...bytesOf('lz', 29)])],
    ['random', bytesOf('b58', 32)],
    ['signature', bytesOf('sig', 64)],
    ['signature of ones', new Uint8Array(64).fill(0xff)],
]) {
    const t = b58(bytes);
    if (hex(b58bytes(t)) !== hex(bytes)) throw new Error('base58 round trip');
    base58.push({ name, bytes: hex(bytes), text: t });
}

process.stdout.write(JSON.stringify({ find: findCases, create: createCases, points, base58 }, null, 1) + '\n');
