// Borsh reading for instruction data and the byte layouts of the accounts this stand-in writes.
import { bigFromLE } from '../lib/bytes.mjs';
import { b58decode, b58encode } from './wire.mjs';

export class DataError extends Error {}

//! Borsh reader over instruction data; every read throws DataError when the data ends early.
export class Borsh {
  constructor(bytes, at = 0) {
    this.bytes = bytes;
    this.at = at;
    this.view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  }
  need(n) {
    if (this.at + n > this.bytes.length) throw new DataError('instruction data too short');
  }
  u8() {
    this.need(1);
    return this.bytes[this.at++];
  }
  // A little-endian number of `n` bytes read with the DataView getter `get`.
  number(n, get) {
    this.need(n);
    const v = this.view[get](this.at, true);
    this.at += n;
    return v;
  }
  u16() {
    return this.number(2, 'getUint16');
  }
  u32() {
    return this.number(4, 'getUint32');
  }
  u64() {
    return this.number(8, 'getBigUint64');
  }
  f64() {
    return this.number(8, 'getFloat64');
  }
  u256() {
    return bigFromLE(this.fixed(32));
  }
  fixed(n) {
    this.need(n);
    const out = this.bytes.subarray(this.at, this.at + n);
    this.at += n;
    return out;
  }
  bytesVec() {
    return this.fixed(this.u32());
  }
  string() {
    const raw = this.bytesVec();
    const s = new TextDecoder('utf-8', { fatal: true });
    try {
      return s.decode(raw);
    } catch {
      throw new DataError('text is not UTF-8');
    }
  }
  end() {
    if (this.at !== this.bytes.length)
      throw new DataError(`${this.bytes.length - this.at} unread bytes of instruction data`);
  }
}

//! Byte writer into a fixed-size account buffer.
class Layout {
  constructor(size) {
    this.bytes = new Uint8Array(size);
    this.view = new DataView(this.bytes.buffer);
  }
  u8(at, v) {
    this.bytes[at] = v;
    return this;
  }
  u16(at, v) {
    this.view.setUint16(at, v, true);
    return this;
  }
  u32(at, v) {
    this.view.setUint32(at, v, true);
    return this;
  }
  u64(at, v) {
    this.view.setBigUint64(at, BigInt(v), true);
    return this;
  }
  u256(at, v) {
    let x = BigInt(v);
    for (let i = 0; i < 32; i++, x >>= 8n) this.bytes[at + i] = Number(x & 0xffn);
    return this;
  }
  key(at, k) {
    this.bytes.set(typeof k === 'string' ? b58decode(k) : k, at);
    return this;
  }
  raw(at, b) {
    this.bytes.set(b, at);
    return this;
  }
}

export const u64At = (data, at) => new DataView(data.buffer, data.byteOffset, data.byteLength).getBigUint64(at, true);
export const keyAt = (data, at) => b58encode(data.subarray(at, at + 32));
const u256At = (data, at) => bigFromLE(data.subarray(at, at + 32));

// ---- token program (Zelora token program; the classic token layouts) ----

export const MINT_SIZE = 82;
export const TOKEN_ACCOUNT_SIZE = 165;

//! Mint: 0..4 authority option (1), 4..36 mint authority, 36..44 supply, 44 decimals, 45 initialized,
//! 46..50 freeze authority option (0), 50..82 freeze authority.
export function mintData(authority, decimals, supply = 0n) {
  return new Layout(MINT_SIZE).u32(0, 1).key(4, authority).u64(36, supply).u8(44, decimals).u8(45, 1).bytes;
}
export const mintSupply = (data) => u64At(data, 36);

//! Token account: 0..32 mint, 32..64 owner, 64..72 amount, 72..108 delegate option (none), 108 state
//! (1 initialized), 109..121 native option (none), 121..129 delegated amount, 129..165 close authority
//! option (none).
export function tokenAccountData(mint, owner, amount = 0n) {
  return new Layout(TOKEN_ACCOUNT_SIZE).key(0, mint).key(32, owner).u64(64, amount).u8(108, 1).bytes;
}
export const tokenMint = (data) => keyAt(data, 0);
export const tokenOwner = (data) => keyAt(data, 32);
export const tokenAmount = (data) => u64At(data, 64);
export function setU64(data, at, v) {
  new DataView(data.buffer, data.byteOffset, data.byteLength).setBigUint64(at, BigInt(v), true);
}

// ---- deposit-addresses program ----

export const DEPOSIT_ADDRESSES_SIZE = 3304;
export const DEPOSIT_ADDRESSES_KIND = 0;

//! 0 kind (0), 1 bump, 8..40 owner, 40..72 the initialisation argument, 72..104 the Solana deposit
//! address, 104..3304 zero (room for the addresses of further chains).
export function depositAddressesData(bump, owner, argument, solanaAddress) {
  return new Layout(DEPOSIT_ADDRESSES_SIZE)
    .u8(0, DEPOSIT_ADDRESSES_KIND)
    .u8(1, bump)
    .key(8, owner)
    .raw(40, argument)
    .key(72, solanaAddress).bytes;
}

// ---- minter program ----

const MINT_AUTHORITY_KIND = 10;
export const WHITELIST_KIND = 11;
export const UNIFIED_MAP_KIND = 12;

//! Mint-authority account (48 bytes): 0 kind 10, 1 bump, 8..16 mints created.
export const mintAuthorityData = (bump) => new Layout(48).u8(0, MINT_AUTHORITY_KIND).u8(1, bump).bytes;

//! Whitelisted deposit mint (256 bytes): 0 kind 11, 1 bump, 4..8 origin chain, 8..40 mint,
//! 40..72 origin-mint hash, 80..112 minimum deposit (u256), 112..144 maximum deposit (u256),
//! 144..148 origin text length, 148..256 origin text.
export function whitelistData(bump, mint, chainId, hash, min, max, originText) {
  const t = new TextEncoder().encode(originText).subarray(0, 108);
  return new Layout(256)
    .u8(0, WHITELIST_KIND)
    .u8(1, bump)
    .u32(4, chainId)
    .key(8, mint)
    .raw(40, hash)
    .u256(80, min)
    .u256(112, max)
    .u32(144, t.length)
    .raw(148, t).bytes;
}
export const whitelistBounds = (data) => ({ min: u256At(data, 80), max: u256At(data, 112) });

//! Unified mint map (256 bytes): 0 kind 12, 1 bump, 2 decimals, 4..8 unified chain, 8..40 mint,
//! 40..72 unified mint hash, 72..76 origin chain, 76..108 origin-mint hash, 108..112 origin text
//! length, 112..240 origin text.
export function unifiedMapData(bump, mint, decimals, unifiedChain, unifiedHash, originChain, originHash, originText) {
  const t = new TextEncoder().encode(originText).subarray(0, 128);
  return new Layout(256)
    .u8(0, UNIFIED_MAP_KIND)
    .u8(1, bump)
    .u8(2, decimals)
    .u32(4, unifiedChain)
    .key(8, mint)
    .raw(40, unifiedHash)
    .u32(72, originChain)
    .raw(76, originHash)
    .u32(108, t.length)
    .raw(112, t).bytes;
}
export const unifiedMapMint = (data) => keyAt(data, 8);

// ---- bridge program ----

export const CHAIN_CONFIG_KIND = 1;
export const WITHDRAWAL_REQUEST_KIND = 2;
export const CHAIN_CONFIG_SIZE = 160;
export const WITHDRAWAL_REQUEST_SIZE = 672;

//! Chain config (160 bytes): 0 kind 1, 1 bump, 2 the u8 of the update (enabled), 4..8 chain id,
//! 8..40 bank program, 40..72 operator, 72..74 deposit fee, 74..76 withdrawal fee and 76..78
//! protocol fee (basis points), 80..88 period in seconds, 88..92 and 92..96 minimum and maximum
//! signers, 96..104 next withdrawal sequence, 104..136 the authority that last wrote it.
export function chainConfigData(bump, cfg, sequence, authority) {
  return new Layout(CHAIN_CONFIG_SIZE)
    .u8(0, CHAIN_CONFIG_KIND)
    .u8(1, bump)
    .u8(2, cfg.enabled)
    .u32(4, cfg.chainId)
    .raw(8, cfg.bankProgram)
    .raw(40, cfg.operator)
    .u16(72, cfg.depositFee)
    .u16(74, cfg.withdrawalFee)
    .u16(76, cfg.protocolFee)
    .u64(80, cfg.periodSeconds)
    .u32(88, cfg.minSigners)
    .u32(92, cfg.maxSigners)
    .u64(96, sequence)
    .key(104, authority).bytes;
}
export const chainConfigWithdrawalFee = (data) => new DataView(data.buffer, data.byteOffset).getUint16(74, true);
export const chainConfigSequence = (data) => u64At(data, 96);

const WITHDRAWAL_PENDING = 0;
export const WITHDRAWAL_COMPLETED = 2;

//! Withdrawal request (672 bytes): 0 kind 2, 8 status (0 pending, 2 completed), 9 bump, 16..48 user,
//! 48..80 nonce, 80..84 source chain, 84..88 destination chain, 88..120 Zelora mint, 120..152
//! origin-mint hash, 152..160 epoch of the request, 160..168 its slot, 176..184 sequence, 184..216
//! escrow token account, 216..248 payer, 320..448 origin mint text, 448..576 destination text (both
//! zero-padded), 576..608 requested amount, 608..640 fee, 640..672 amount after fee (u256 LE each).
export function withdrawalRequestData(r) {
  const l = new Layout(WITHDRAWAL_REQUEST_SIZE)
    .u8(0, WITHDRAWAL_REQUEST_KIND)
    .u8(8, WITHDRAWAL_PENDING)
    .u8(9, r.bump)
    .key(16, r.user)
    .raw(48, r.nonce)
    .u32(80, r.sourceChain)
    .u32(84, r.destinationChain)
    .key(88, r.mint)
    .raw(120, r.originHash)
    .u64(152, r.epoch)
    .u64(160, r.slot)
    .u64(176, r.sequence)
    .key(184, r.escrow)
    .key(216, r.payer)
    .raw(320, new TextEncoder().encode(r.originText))
    .raw(448, new TextEncoder().encode(r.destination))
    .u256(576, r.amount)
    .u256(608, r.fee)
    .u256(640, r.amount - r.fee);
  return l.bytes;
}
export function readWithdrawalRequest(data) {
  const textAt = (at) => new TextDecoder().decode(data.subarray(at, at + 128)).replace(/\0+$/, '');
  return {
    status: data[8],
    user: keyAt(data, 16),
    nonce: data.slice(48, 80),
    mint: keyAt(data, 88),
    sequence: u64At(data, 176),
    escrow: keyAt(data, 184),
    originText: textAt(320),
    destination: textAt(448),
    amount: u256At(data, 576),
    fee: u256At(data, 608),
    amountAfterFee: u256At(data, 640),
  };
}
