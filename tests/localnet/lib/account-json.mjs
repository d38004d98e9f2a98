// The getAccountInfo value both stand-in nodes answer: the account's data sliced and encoded as the
// request's configuration asks, with the errors a Solana-style node gives. A configuration is read
// before the account is looked up, so a bad one fails whether the account exists or not.
import { INVALID_REQUEST, RpcError, invalidParams } from './rpc-server.mjs';
import { zstdRawFrame } from './zstd-raw.mjs';

// "binary" is the legacy form: a bare base58 text, and what a request that names no encoding gets.
const ENCODINGS = ['binary', 'base58', 'base64', 'jsonParsed', 'base64+zstd'];
const MAX_BASE58_BYTES = 128;
const RENT_EPOCH_EXEMPT = (1n << 64n) - 1n;

//! The encoding and data slice of a getAccountInfo configuration object, checked: {encoding,
//! slice}, slice null for the whole data. Throws -32602 for an unknown encoding or a bad slice.
export function readAccountConfig(cfg) {
  const encoding = cfg.encoding ?? 'binary';
  if (!ENCODINGS.includes(encoding)) {
    throw invalidParams(
      `unknown variant \`${encoding}\`, expected one of ${ENCODINGS.map((e) => `\`${e}\``).join(', ')}`,
    );
  }
  const slice = cfg.dataSlice ?? null;
  if (
    slice !== null &&
    (typeof slice !== 'object' ||
      !Number.isSafeInteger(slice.offset) ||
      !Number.isSafeInteger(slice.length) ||
      slice.offset < 0 ||
      slice.length < 0)
  ) {
    throw invalidParams('dataSlice must be {"offset":N,"length":N}');
  }
  return { encoding, slice };
}

//! The getAccountInfo value of `account` ({lamports, data, owner, executable}) as `readAccountConfig`
//! read the request; `base58` gives the base58 text of bytes (each node has its own). A slice past
//! the end is cut there. Throws -32600 for more than 128 bytes of base58.
export function accountJson(account, { encoding, slice }, base58) {
  const data = slice ? account.data.subarray(slice.offset, slice.offset + slice.length) : account.data;
  let encoded;
  if (encoding === 'binary' || encoding === 'base58') {
    // A node answers data it will not write in base58 as an invalid request, not as invalid params.
    if (data.length > MAX_BASE58_BYTES) {
      throw new RpcError(
        INVALID_REQUEST,
        `Encoded binary (base 58) data should be less than ${MAX_BASE58_BYTES} bytes, please use Base64 encoding.`,
      );
    }
    encoded = encoding === 'binary' ? base58(data) : [base58(data), 'base58'];
  } else if (encoding === 'base64+zstd') encoded = [zstdRawFrame(data).toString('base64'), 'base64+zstd'];
  else encoded = [Buffer.from(data).toString('base64'), 'base64']; // jsonParsed too: no parser here
  return {
    lamports: account.lamports,
    data: encoded,
    owner: account.owner,
    executable: account.executable,
    rentEpoch: RENT_EPOCH_EXEMPT,
    space: account.data.length,
  };
}
