// Readers of the stand-in's JSON-RPC parameters: each gives the value or throws -32602.
import { invalidParams } from '../lib/rpc-server.mjs';
import { b58encode, b58fixed } from './wire.mjs';

export const U64_MAX = (1n << 64n) - 1n;

export function paramList(params, min, max = min) {
  if (!Array.isArray(params) || params.length < min || params.length > max) {
    throw invalidParams(`expected ${min === max ? min : `${min} to ${max}`} parameters`);
  }
  return params;
}
export function keyParam(v, what = 'key') {
  try {
    return b58encode(b58fixed(v, 32, what));
  } catch {
    throw invalidParams(`${what} is not a base58 key: ${JSON.stringify(v)}`);
  }
}
export function configParam(v) {
  if (v === undefined || v === null) return {};
  if (typeof v !== 'object' || Array.isArray(v)) throw invalidParams('the configuration must be an object');
  return v;
}
export function decimal(text, max) {
  if (typeof text !== 'string' || !/^[0-9]{1,78}$/.test(text)) return null;
  const v = BigInt(text);
  return v <= max ? v : null;
}
export function amountParam(v, what) {
  const n = typeof v === 'bigint' ? v : Number.isSafeInteger(v) ? BigInt(v) : null;
  if (n === null || n < 0n || n > U64_MAX) throw invalidParams(`${what} must be an unsigned 64-bit integer`);
  return n;
}
