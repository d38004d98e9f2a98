// Raw-block zstd frames: the empty frame byte for byte as the zstd tool writes it, and frames at
// every size boundary (content-size field forms, the 128 KiB block limit) decoded by the zstd tool
// when it is installed, else read back by the frame rules.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { test } from 'node:test';
import { zstdRawFrame } from './zstd-raw.mjs';

const content = (n) => Buffer.from(Array.from({ length: n }, (_, i) => (i * 7 + 3) & 0xff));

// Reads a single-segment frame of raw blocks back into its content.
function readFrame(frame) {
    assert.equal(frame.readUInt32LE(0), 0xfd2fb528);
    const descriptor = frame[4];
    assert.equal(descriptor & 0x3f, 0x20); // single segment, no checksum, no dictionary
    const sizeBytes = [1, 2, 4, 8][descriptor >> 6];
    let size = sizeBytes === 8 ? Number(frame.readBigUInt64LE(5)) : frame.readUIntLE(5, sizeBytes);
    if (sizeBytes === 2) size += 256;
    const parts = [];
    let at = 5 + sizeBytes;
    for (;;) {
        const header = frame.readUIntLE(at, 3);
        assert.equal((header >> 1) & 3, 0, 'raw block');
        const length = header >> 3;
        assert.ok(length <= 128 * 1024);
        parts.push(frame.subarray(at + 3, at + 3 + length));
        at += 3 + length;
        if (header & 1) break;
    }
    assert.equal(at, frame.length);
    const out = Buffer.concat(parts);
    assert.equal(out.length, size);
    return out;
}

test('the empty frame is the one the zstd tool writes', () => {
    assert.equal(zstdRawFrame(new Uint8Array()).toString('hex'), '28b52ffd2000010000');
});

test('frames at the size boundaries decode to their content', () => {
    const haveZstd = spawnSync('zstd', ['--version']).status === 0;
    for (const n of [1, 255, 256, 65791, 65792, 131072, 131073, 300000]) {
        const bytes = content(n);
        const frame = zstdRawFrame(bytes);
        assert.deepEqual(readFrame(frame), bytes, `${n} bytes`);
        if (haveZstd) {
            const decoded = spawnSync('zstd', ['-d', '-c', '-q'], { input: frame, maxBuffer: 1 << 22 });
            assert.equal(decoded.status, 0, decoded.stderr.toString());
            assert.deepEqual(decoded.stdout, bytes, `${n} bytes through zstd`);
        }
    }
});
