// The getAccountInfo value both stand-in nodes answer: each encoding of the same data, slices (one
// past the end), the 128-byte base58 limit counted on the slice, and the refused configurations
// with their JSON-RPC codes.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import * as kit from '@solana/kit';
import { accountJson, readAccountConfig } from './account-json.mjs';
import { RpcError } from './rpc-server.mjs';
import { readZstdStoredFrame } from './test-zstd.mjs';

const base58 = (bytes) => kit.getBase58Decoder().decode(bytes);
const data = Uint8Array.from({ length: 200 }, (_, i) => (i * 7 + 1) & 0xff);
const account = { lamports: 5n, data, owner: 'owner', executable: false };
const base64 = (bytes) => Buffer.from(bytes).toString('base64');
// The value for `account` with the data `encoded`.
const value = (encoded) => ({
  lamports: 5n,
  data: encoded,
  owner: 'owner',
  executable: false,
  rentEpoch: 18446744073709551615n,
  space: 200,
});

test('each encoding and slice of the same data', () => {
  const cases = [
    [{ encoding: 'base64' }, [base64(data), 'base64']],
    [{ encoding: 'jsonParsed' }, [base64(data), 'base64']],
    [{ encoding: 'base58', dataSlice: { offset: 72, length: 128 } }, [base58(data.subarray(72)), 'base58']],
    [{ encoding: 'binary', dataSlice: { offset: 0, length: 32 } }, base58(data.subarray(0, 32))],
    [{ dataSlice: { offset: 10, length: 4 } }, base58(data.subarray(10, 14))],
    [{ encoding: 'base64', dataSlice: { offset: 190, length: 50 } }, [base64(data.subarray(190)), 'base64']],
    [{ encoding: 'base64', dataSlice: { offset: 500, length: 1 } }, ['', 'base64']],
    [{ encoding: 'base64', dataSlice: null }, [base64(data), 'base64']],
  ];
  for (const [cfg, encoded] of cases) {
    assert.deepEqual(accountJson(account, readAccountConfig(cfg), base58), value(encoded), JSON.stringify(cfg));
  }
  // A base64+zstd frame is read back by the frame rules: it holds the data.
  const zstd = accountJson(account, readAccountConfig({ encoding: 'base64+zstd' }), base58);
  assert.equal(zstd.data[1], 'base64+zstd');
  assert.deepEqual(readZstdStoredFrame(Buffer.from(zstd.data[0], 'base64')), Buffer.from(data));
  assert.deepEqual({ ...zstd, data: null }, value(null));
});

test('refused configurations: -32602 before any account is read, -32600 for too much base58', () => {
  const badConfigs = [
    [{ encoding: 'base32' }, /unknown variant `base32`, expected one of `binary`, `base58`, `base64`/],
    [{ encoding: 'base64', dataSlice: 'all' }, /dataSlice must be/],
    [{ encoding: 'base64', dataSlice: { offset: -1, length: 4 } }, /dataSlice must be/],
    [{ encoding: 'base64', dataSlice: { offset: 0 } }, /dataSlice must be/],
  ];
  for (const [cfg, message] of badConfigs) {
    assert.throws(
      () => readAccountConfig(cfg),
      (e) => e instanceof RpcError && e.code === -32602 && message.test(e.message),
      JSON.stringify(cfg),
    );
  }
  for (const cfg of [{ encoding: 'base58' }, {}, { encoding: 'base58', dataSlice: { offset: 0, length: 129 } }]) {
    assert.throws(
      () => accountJson(account, readAccountConfig(cfg), base58),
      (e) =>
        e instanceof RpcError &&
        e.code === -32600 &&
        e.message === 'Encoded binary (base 58) data should be less than 128 bytes, please use Base64 encoding.',
      JSON.stringify(cfg),
    );
  }
});
