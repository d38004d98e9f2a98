// Known answers for the bounded zstd decoder: frames written by the zstd command-line tool, with and
// without a stated content size, one after another, and with their header edited to state a size
// other than their content (the 8-byte content-size field of RFC 8878 inserted after the window
// descriptor). Each case names the limit it is decoded under and the content expected (its length
// and SHA-256), or null where the input must be refused.
// Run from tests/ (needs the zstd tool): node generators/zstd_frames.mjs > data/zstd_frames.json
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const dir = mkdtempSync(join(tmpdir(), 'zstd-frames-'));
const zstd = (content, ...flags) => {
    const file = join(dir, 'content');
    writeFileSync(file, content);
    return execFileSync('zstd', ['-q', '-c', '-3', ...flags, file]);
};
// From a file the tool states the content size in the frame header; --no-content-size leaves it out.
const stated = (content) => zstd(content);
const unstated = (content) => zstd(content, '--no-content-size');

// A frame without a stated size given one: the frame header descriptor's content-size flag set to
// 3 (an 8-byte field, little endian) and the field placed after the window descriptor.
function restate(frame, claim) {
    const descriptor = frame[4];
    if ((descriptor & 0xe3) !== 0)
        throw new Error('expected a frame with a window descriptor and no size or dictionary');
    const field = Buffer.alloc(8);
    field.writeBigUInt64LE(BigInt(claim));
    return Buffer.concat([
        frame.subarray(0, 4),
        Buffer.from([descriptor | 0xc0]),
        frame.subarray(5, 6),
        field,
        frame.subarray(6),
    ]);
}
// A frame with no content: a window descriptor, the 8-byte content-size field stating `claim` and
// one empty last block (raw, size 0). libzstd's streaming decoder checks the stated size only when
// its room holds the whole content, so whether such a frame decodes would depend on the room.
function emptyLast(claim) {
    const field = Buffer.alloc(8);
    field.writeBigUInt64LE(BigInt(claim));
    return Buffer.concat([Buffer.from([0x28, 0xb5, 0x2f, 0xfd, 0xc0, 0x00]), field, Buffer.from([0x01, 0x00, 0x00])]);
}
// A skippable frame (magic 0x184D2A50) carrying `data`.
function skippable(data) {
    const header = Buffer.alloc(8);
    header.writeUInt32LE(0x184d2a50, 0);
    header.writeUInt32LE(data.length, 4);
    return Buffer.concat([header, data]);
}

// Account-like data: a few hundred patterned bytes, then zeros.
const account = Buffer.alloc(3304);
for (let i = 0; i < 200; i++) account[i] = (i * 13 + 7) & 0xff;
// Content of several 128 KiB blocks.
const big = Buffer.alloc(300000);
for (let i = 0; i < big.length; i++) big[i] = (i * 7) % 251;
const first = Buffer.from('first ');
const second = Buffer.from('second');
const kLimit = 32 * 1024 * 1024; // the account decoder's limit

const cases = [];
const add = (name, frame, maxLen, content) =>
    cases.push({
        name,
        frame: frame.toString('hex'),
        max_len: maxLen,
        content:
            content === null
                ? null
                : { length: content.length, sha256: createHash('sha256').update(content).digest('hex') },
    });

add('an account that states its size', stated(account), kLimit, account);
add('an account that states its size, at the limit', stated(account), account.length, account);
add('an account that states one byte more than the limit', stated(account), account.length - 1, null);
add('an account without a stated size', unstated(account), kLimit, account);
add('an account without a stated size, at the limit', unstated(account), account.length, account);
add('an account without a stated size, one byte over the limit', unstated(account), account.length - 1, null);
add('several blocks that state their size', stated(big), kLimit, big);
add('several blocks that state one byte more than the limit', stated(big), big.length - 1, null);
add('several blocks without a stated size', unstated(big), kLimit, big);
add('several blocks without a stated size, one byte over the limit', unstated(big), big.length - 1, null);
add('no content without a stated size', unstated(Buffer.alloc(0)), kLimit, Buffer.alloc(0));

add('an account restated at its own size', restate(unstated(account), account.length), kLimit, account);
add(
    'an account that states one byte less than its content',
    restate(unstated(account), account.length - 1),
    kLimit,
    null,
);
add(
    'an account that states one byte more than its content',
    restate(unstated(account), account.length + 1),
    kLimit,
    null,
);
add(
    'an account that states one byte more than the limit of 32 MiB',
    restate(unstated(account), kLimit + 1),
    kLimit,
    null,
);
add('an account that states 1 TiB', restate(unstated(account), 2 ** 40), kLimit, null);
add('several blocks restated at their own size', restate(unstated(big), big.length), kLimit, big);
add('several blocks that state one byte less than their content', restate(unstated(big), big.length - 1), kLimit, null);
add('several blocks that state one byte more than their content', restate(unstated(big), big.length + 1), kLimit, null);

const corrupt = Buffer.from(stated(account));
corrupt[corrupt.length - 1] ^= 0x01; // the last byte of the content checksum
add('an account whose checksum does not match', corrupt, kLimit, null);

const two = Buffer.concat([stated(first), stated(second)]);
add('two frames that state their sizes', two, kLimit, Buffer.concat([first, second]));
add('two frames, at the limit', two, first.length + second.length, Buffer.concat([first, second]));
add('two frames, one byte over the limit', two, first.length + second.length - 1, null);
add('two frames, the first within the limit alone', two, first.length, null);
add(
    'a frame that states its size, then one that does not',
    Buffer.concat([stated(account), unstated(second)]),
    kLimit,
    Buffer.concat([account, second]),
);
add(
    'a frame that does not state its size, then one that does',
    Buffer.concat([unstated(first), stated(account)]),
    kLimit,
    Buffer.concat([first, account]),
);
add('an empty last block that states no content', emptyLast(0), kLimit, Buffer.alloc(0));
add('an empty last block that states 5 bytes', emptyLast(5), kLimit, null);
add('an empty last block that states 200,000 bytes', emptyLast(200000), kLimit, null);
add('an empty last block that states 65,784 bytes, over a limit of 65,536', emptyLast(65784), 65536, null);
add(
    'a frame, then an empty last block that states 6 bytes',
    Buffer.concat([stated(second), emptyLast(6)]),
    kLimit,
    null,
);
add('a skippable frame, then a frame', Buffer.concat([skippable(Buffer.from('skip')), stated(second)]), kLimit, second);
add('a frame, then a skippable frame', Buffer.concat([stated(second), skippable(Buffer.from('skip'))]), kLimit, second);

rmSync(dir, { recursive: true });
const version = execFileSync('zstd', ['-V']).toString().trim();
console.log(JSON.stringify({ tool: version, cases }, null, 1));
