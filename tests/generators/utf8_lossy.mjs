// Known answers for turning outside bytes into valid UTF-8: each ill-formed part of a byte string
// becomes one U+FFFD, as the WHATWG Encoding standard's UTF-8 decoder does (Node's TextDecoder,
// not fatal). Byte strings are drawn with a fixed seed, biased towards lead, continuation and
// never-valid bytes so that cut, overlong, surrogate and out-of-range sequences all occur.
// Run from tests/: node generators/utf8_lossy.mjs > data/utf8_lossy.json
const decoder = new TextDecoder('utf-8', { fatal: false });
const encoder = new TextEncoder();
const hex = (bytes) => Buffer.from(bytes).toString('hex');

let state = 0x9e3779b9;
const next = () => {
    state ^= state << 13;
    state >>>= 0;
    state ^= state >>> 17;
    state ^= state << 5;
    state >>>= 0;
    return state;
};
const pools = [
    [0x41, 0x7f, 0x00],
    [0x80, 0x8f, 0x90, 0x9f, 0xa0, 0xbf],
    [0xc0, 0xc1, 0xc2, 0xdf],
    [0xe0, 0xe1, 0xec, 0xed, 0xee, 0xef],
    [0xf0, 0xf1, 0xf3, 0xf4, 0xf5, 0xf8, 0xff],
];
const draw = () => {
    const pool = pools[next() % pools.length];
    return next() % 4 === 0 ? next() & 0xff : pool[next() % pool.length];
};

const cases = [];
for (let i = 0; i < 400; i++) {
    const bytes = Array.from({ length: 1 + (next() % 9) }, draw);
    cases.push({ bytes: hex(bytes), utf8: hex(encoder.encode(decoder.decode(Uint8Array.from(bytes)))) });
}
console.log(JSON.stringify({ cases }, null, 1));
