// zstd frames read back for the tests by the frame rules alone, so that what a node answers is
// checked by a reader that shares nothing with the writer it uses (zstd-raw.mjs).
import assert from 'node:assert/strict';

// Content of a zstd frame (RFC 8878) whose blocks are raw or RLE: the only kinds a frame of stored
// data holds. Checks the magic, the declared content size and the last-block flag.
export function readZstdStoredFrame(frame) {
  assert.equal(frame.readUInt32LE(0), 0xfd2fb528, 'magic');
  const descriptor = frame[4];
  const sizeFlag = descriptor >> 6;
  const singleSegment = (descriptor >> 5) & 1;
  assert.equal(descriptor & 0x03, 0, 'no dictionary id');
  let at = 5 + (singleSegment ? 0 : 1);
  const sizeBytes = [singleSegment ? 1 : 0, 2, 4, 8][sizeFlag];
  let size = 0;
  for (let i = sizeBytes - 1; i >= 0; i--) size = size * 256 + frame[at + i];
  if (sizeBytes === 2) size += 256;
  at += sizeBytes;
  const parts = [];
  for (let last = 0; !last;) {
    const header = frame[at] | (frame[at + 1] << 8) | (frame[at + 2] << 16);
    at += 3;
    last = header & 1;
    const type = (header >> 1) & 3;
    const blockSize = header >> 3;
    assert.ok(type === 0 || type === 1, `block type ${type}`);
    if (type === 0) {
      parts.push(frame.subarray(at, at + blockSize));
      at += blockSize;
    } else {
      parts.push(Buffer.alloc(blockSize, frame[at]));
      at += 1;
    }
  }
  assert.equal(at + ((descriptor >> 2) & 1) * 4, frame.length, 'nothing after the last block');
  const content = Buffer.concat(parts);
  if (sizeBytes > 0) assert.equal(content.length, size, 'declared content size');
  return content;
}
