// Addresses of the stand-in: the well-known program ids, program-derived addresses and associated
// token accounts.
import { sha256 } from '@noble/hashes/sha2.js';
import { u32le, u64le } from '../lib/bytes.mjs';
import { b58decode, b58encode } from './wire.mjs';

export const SYSTEM_PROGRAM = '11111111111111111111111111111111';
export const TOKEN_PROGRAM = 'Tokenis9xgQh7yMRbNBnV6uFq7LANbuZJwebxWBWixf';
export const ATA_PROGRAM = 'ATokenGPvbdGVxr1b2hvZbsiqW5xWH25efTNsLJA8knL';
export const RENT_SYSVAR = 'SysvarRent111111111111111111111111111111111';
export const BRIDGE_PROGRAM = 'brhPfKExpnYDHroomHrk7PNJ4UXJx9SYohCCtd6r8N1';
export const MINTER_PROGRAM = 'MJ2goi336Vk8h4ppo4y5zqZA5d5mYC5u8chmuq15ZQY';
export const DEPOSIT_ADDRESSES_PROGRAM = 'daddaSkJHzai1p6u77S8gZQVaLnYgZzdA81LKxr2tPP';
export const DEFAULT_BANK_PROGRAM = 'A7QUhmahHkSqQxEA7vDxaBYJVxjpZsj3dvRMyjbyt3s9';
export const SOLANA_CHAIN_ID = 900;

const P = 2n ** 255n - 19n;
const D = ((((-121665n % P) + P) % P) * modInverse(121666n)) % P;
const PDA_MARKER = new TextEncoder().encode('ProgramDerivedAddress');

function modPow(b, e) {
  let r = 1n;
  b %= P;
  for (; e > 0n; e >>= 1n, b = (b * b) % P) if (e & 1n) r = (r * b) % P;
  return r;
}
function modInverse(v) {
  return modPow(v, P - 2n);
}

//! Whether 32 bytes, read as a compressed Edwards25519 point (sign bit ignored), lie on the curve:
//! (y^2 - 1) / (d y^2 + 1) is a square modulo p.
export function isOnCurve(bytes) {
  let y = 0n;
  for (let i = 31; i >= 0; i--) y = (y << 8n) | BigInt(i === 31 ? bytes[i] & 0x7f : bytes[i]);
  y %= P;
  const y2 = (y * y) % P;
  const u = (y2 - 1n + P) % P;
  const v = (D * y2 + 1n) % P;
  const x2 = (u * modInverse(v)) % P;
  return x2 === 0n || modPow(x2, (P - 1n) / 2n) === 1n;
}

const asBytes = (k) => (typeof k === 'string' ? b58decode(k) : k);

//! The address SHA-256(seeds || program || "ProgramDerivedAddress"), or null when it is on the curve.
export function createProgramAddress(seeds, programId) {
  if (seeds.length > 16 || seeds.some((s) => s.length > 32)) throw new Error('seeds too long');
  const h = sha256.create();
  for (const s of seeds) h.update(s);
  h.update(asBytes(programId));
  h.update(PDA_MARKER);
  const out = h.digest();
  return isOnCurve(out) ? null : out;
}

//! [address base58, bump] for the highest bump (255 down to 1) whose address is off the curve.
export function findProgramAddress(seeds, programId) {
  for (let bump = 255; bump >= 1; bump--) {
    const a = createProgramAddress([...seeds, Uint8Array.of(bump)], programId);
    if (a) return [b58encode(a), bump];
  }
  throw new Error('Unable to find a viable program address bump seed');
}

export const text = (s) => new TextEncoder().encode(s);

//! Associated token account of (wallet, mint) under a token program: seeds wallet, token program, mint.
export function associatedTokenAddress(wallet, mint, tokenProgram = TOKEN_PROGRAM) {
  return findProgramAddress([asBytes(wallet), asBytes(tokenProgram), asBytes(mint)], ATA_PROGRAM)[0];
}

export const pda = {
  depositAddresses: (owner) =>
    findProgramAddress([text('deposit_addresses'), asBytes(owner)], DEPOSIT_ADDRESSES_PROGRAM),
  solanaDepositAddress: (owner, bankProgram) => findProgramAddress([text('deposit'), asBytes(owner)], bankProgram),
  chainConfig: (chainId) => findProgramAddress([text('operator'), u32le(chainId)], BRIDGE_PROGRAM),
  withdrawalRequest: (user, nonce) =>
    findProgramAddress([text('withdrawal_request'), asBytes(user), nonce], BRIDGE_PROGRAM),
  mintAuthority: () => findProgramAddress([text('mint_authority')], MINTER_PROGRAM),
  mint: (chainId, hash) => findProgramAddress([text('mint'), u32le(chainId), hash], MINTER_PROGRAM),
  whitelistedDepositMint: (mint) =>
    findProgramAddress([text('whitelisted_deposit_mint'), asBytes(mint)], MINTER_PROGRAM),
  unifiedMintMap: (chainId, hash) => findProgramAddress([text('unified'), u32le(chainId), hash], MINTER_PROGRAM),
  merkleRootSignatures: (epoch) => findProgramAddress([text('bls_merkle_root'), u64le(epoch)], BRIDGE_PROGRAM),
  withdrawalSignatures: (request) =>
    findProgramAddress([text('withdrawal_signatures'), asBytes(request)], BRIDGE_PROGRAM),
};
