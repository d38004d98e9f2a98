// Known answer for the feature-set identifier: SHA-256 over the feature identifiers' 32 bytes,
// sorted ascending byte-wise. Reads the identifiers from feature-set/feature_set.cpp, decodes them
// with @solana/kit and hashes with @noble/hashes.
// Run from tests/: node generators/feature_set_id.mjs > data/feature_set_id.json
import { readFileSync } from 'node:fs';
import { getAddressEncoder, getAddressDecoder } from '@solana/kit';
import { sha256 } from '@noble/hashes/sha2.js';

const source = readFileSync(new URL('../../feature-set/feature_set.cpp', import.meta.url), 'utf8');
const ids = [...source.matchAll(/^\s*\{"([1-9A-HJ-NP-Za-km-z]{32,44})", "/gm)].map((m) => m[1]);
const encoder = getAddressEncoder();
const keys = ids.map((id) => Uint8Array.from(encoder.encode(id)));
const compare = (a, b) => {
    for (let i = 0; i < 32; i++) if (a[i] !== b[i]) return a[i] - b[i];
    return 0;
};
keys.sort(compare);
const input = new Uint8Array(32 * keys.length);
keys.forEach((k, i) => input.set(k, 32 * i));
const digest = sha256(input);
const featureSet = (digest[0] | (digest[1] << 8) | (digest[2] << 16) | (digest[3] << 24)) >>> 0;
console.log(
    JSON.stringify(
        {
            count: keys.length,
            distinct: new Set(ids).size,
            id: getAddressDecoder().decode(digest),
            feature_set: featureSet,
        },
        null,
        2,
    ),
);
