// A zstd frame that stores its content uncompressed, so that "base64+zstd" account data decodes
// with any zstd decoder without a compression library here.
//
// Frame: magic 0xFD2FB528 (little endian), a frame header descriptor with the single-segment flag
// set (no window descriptor; the window is the content size) and the content-size field in the
// smallest of its 1/2/4/8-byte forms, then raw blocks. A block header is 3 bytes little endian:
// bit 0 last block, bits 1-2 block type (0 = raw), bits 3-23 the block size. Blocks hold at most
// 128 KiB. Empty content is one empty raw block. No checksum.

const MAGIC = [0x28, 0xb5, 0x2f, 0xfd];
const MAX_BLOCK = 128 * 1024;

function contentSizeField(size) {
    if (size < 256) return { flag: 0, bytes: [size] };
    if (size < 65536 + 256) {
        const v = size - 256;
        return { flag: 1, bytes: [v & 0xff, v >>> 8] };
    }
    if (size <= 0xffffffff) {
        const b = Buffer.alloc(4);
        b.writeUInt32LE(size);
        return { flag: 2, bytes: [...b] };
    }
    const b = Buffer.alloc(8);
    b.writeBigUInt64LE(BigInt(size));
    return { flag: 3, bytes: [...b] };
}

export function zstdRawFrame(bytes) {
    const content = Buffer.from(bytes);
    const fcs = contentSizeField(content.length);
    const descriptor = (fcs.flag << 6) | 0x20; // single segment, no checksum, no dictionary
    const parts = [Buffer.from([...MAGIC, descriptor, ...fcs.bytes])];
    let offset = 0;
    do {
        const size = Math.min(MAX_BLOCK, content.length - offset);
        const last = offset + size >= content.length ? 1 : 0;
        const header = (size << 3) | last; // block type 0: raw
        parts.push(Buffer.from([header & 0xff, (header >>> 8) & 0xff, (header >>> 16) & 0xff]));
        parts.push(content.subarray(offset, offset + size));
        offset += size;
    } while (offset < content.length);
    return Buffer.concat(parts);
}
