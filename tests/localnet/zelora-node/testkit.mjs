// Test support for the Zelora stand-in: start it as a child process, call it, and build the
// instructions velkor sends with the test's own byte layouts.
import { spawn } from 'node:child_process';
import { createInterface } from 'node:readline';
import { createHash } from 'node:crypto';
import { ed25519 } from '@noble/curves/ed25519.js';
import * as kit from '@solana/kit';
import { b58decode, b58encode, compileMessage, signTransaction } from './wire.mjs';

const MAIN = new URL('./main.mjs', import.meta.url).pathname;
const SYSTEM = '11111111111111111111111111111111';
const TOKEN = 'Tokenis9xgQh7yMRbNBnV6uFq7LANbuZJwebxWBWixf';
const ATA = 'ATokenGPvbdGVxr1b2hvZbsiqW5xWH25efTNsLJA8knL';
const RENT = 'SysvarRent111111111111111111111111111111111';
export const BRIDGE = 'brhPfKExpnYDHroomHrk7PNJ4UXJx9SYohCCtd6r8N1';
export const MINTER = 'MJ2goi336Vk8h4ppo4y5zqZA5d5mYC5u8chmuq15ZQY';
export const DEPOSIT_ADDRESSES = 'daddaSkJHzai1p6u77S8gZQVaLnYgZzdA81LKxr2tPP';
export const BANK = 'A7QUhmahHkSqQxEA7vDxaBYJVxjpZsj3dvRMyjbyt3s9';
export const WSOL = 'So11111111111111111111111111111111111111112';

export const sha256 = (bytes) => new Uint8Array(createHash('sha256').update(bytes).digest());
export const utf8 = (s) => new TextEncoder().encode(s);

//! A key pair from a label: {secret, publicKey (bytes), address (base58)}.
export function keypair(label) {
  const secret = sha256(utf8(`zelora-node test ${label}`));
  const publicKey = ed25519.getPublicKey(secret);
  return { secret, publicKey, address: b58encode(publicKey) };
}

//! Program-derived address by @solana/kit, a derivation independent of the node's.
export async function derive(program, seeds) {
  const [address] = await kit.getProgramDerivedAddress({ programAddress: program, seeds });
  return address;
}
export const u32le = (v) => {
  const b = new Uint8Array(4);
  new DataView(b.buffer).setUint32(0, v, true);
  return b;
};
export const u64le = (v) => {
  const b = new Uint8Array(8);
  new DataView(b.buffer).setBigUint64(0, BigInt(v), true);
  return b;
};
export const key = (k) => kit.getAddressEncoder().encode(k);
export const ata = (wallet, mint) => derive(ATA, [key(wallet), key(TOKEN), key(mint)]);

//! Starts main.mjs with the arguments; resolves once it prints its listening line.
export async function startNode(args = []) {
  const proc = spawn(process.execPath, [MAIN, '--port', '0', ...args], { stdio: ['ignore', 'pipe', 'pipe'] });
  let stderr = '';
  proc.stderr.on('data', (d) => (stderr += d));
  const line = await new Promise((resolve, reject) => {
    const rl = createInterface({ input: proc.stdout });
    rl.once('line', resolve);
    proc.once('exit', (code) => reject(new Error(`node exited with ${code}: ${stderr}`)));
  });
  const { listening, port } = JSON.parse(line);
  let id = 0;
  const post = async (path, body) => {
    const res = await fetch(new URL(path, listening), {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: typeof body === 'string' ? body : JSON.stringify(body),
    });
    return { status: res.status, headers: res.headers, body: await res.json() };
  };
  return {
    url: listening,
    port,
    proc,
    line,
    raw: post,
    async call(method, params) {
      const { body } = await post('/', { jsonrpc: '2.0', id: ++id, method, params });
      return body;
    },
    async result(method, params) {
      const body = await this.call(method, params);
      if (body.error) throw new Error(`${method}: ${JSON.stringify(body.error)}`);
      return body.result;
    },
    async control(body) {
      const r = await post('/control', body);
      if (r.status !== 200) throw new Error(`control: ${JSON.stringify(r.body)}`);
      return r.body;
    },
    async records() {
      const res = await fetch(new URL('/control/records', listening));
      return res.json();
    },
    stop() {
      return new Promise((resolve) => {
        if (proc.exitCode !== null) return resolve();
        proc.once('exit', resolve);
        proc.kill('SIGTERM');
      });
    },
  };
}

// ---- instruction builders (the byte layouts velkor sends) ----

const meta = (pubkey, isSigner, isWritable) => ({ pubkey: b58decode(pubkey), isSigner, isWritable });
const ix = (programId, accounts, data) => ({ programId: b58decode(programId), accounts, data: Uint8Array.from(data) });
const borshString = (s) => [...u32le(utf8(s).length), ...utf8(s)];
const u256le = (v) => {
  const out = [];
  let x = BigInt(v);
  for (let i = 0; i < 32; i++, x >>= 8n) out.push(Number(x & 0xffn));
  return out;
};

export const build = {
  transfer: (from, to, lamports) =>
    ix(SYSTEM, [meta(from, true, true), meta(to, false, true)], [...u32le(2), ...u64le(lamports)]),
  createAccount: (from, to, lamports, space, owner) =>
    ix(
      SYSTEM,
      [meta(from, true, true), meta(to, true, true)],
      [...u32le(0), ...u64le(lamports), ...u64le(space), ...key(owner)],
    ),
  initDepositAddresses: (payer, owner, account, argument = new Uint8Array(32)) =>
    ix(
      DEPOSIT_ADDRESSES,
      [meta(owner, false, true), meta(payer, true, true), meta(account, false, true), meta(SYSTEM, false, false)],
      [0, ...argument],
    ),
  ataIdempotent: (funder, account, wallet, mint) =>
    ix(
      ATA,
      [
        meta(funder, true, true),
        meta(account, false, true),
        meta(wallet, false, false),
        meta(mint, false, false),
        meta(SYSTEM, false, false),
        meta(TOKEN, false, false),
      ],
      [1],
    ),
  initMint: (payer, authority, mint, origin, decimals, name) =>
    ix(
      MINTER,
      [
        meta(payer, true, true),
        meta(authority, false, true),
        meta(mint, false, true),
        meta(RENT, false, false),
        meta(SYSTEM, false, false),
        meta(TOKEN, false, false),
      ],
      [
        1,
        ...u32le(900),
        ...borshString(origin),
        ...sha256(utf8(origin)),
        decimals,
        ...borshString(name),
        ...borshString(name),
        ...borshString(''),
      ],
    ),
  whitelist: (payer, whitelisted, authority, mint, origin) =>
    ix(
      MINTER,
      [
        meta(payer, true, true),
        meta(whitelisted, false, true),
        meta(authority, false, true),
        meta(mint, false, true),
        meta(SYSTEM, false, false),
      ],
      [4, ...borshString(origin), ...u32le(900), ...sha256(utf8(origin)), ...u256le(1000), ...u256le(1000000000000n)],
    ),
  unifiedMap: (payer, mint, map, authority, origin, decimals) =>
    ix(
      MINTER,
      [
        meta(payer, true, true),
        meta(mint, false, true),
        meta(map, false, true),
        meta(authority, false, false),
        meta(TOKEN, false, false),
        meta(SYSTEM, false, false),
      ],
      [
        5,
        ...u32le(900),
        ...sha256(utf8(origin)),
        ...borshString(origin),
        decimals,
        ...u32le(900),
        ...sha256(utf8(origin)),
        ...borshString(origin),
      ],
    ),
  updateChainConfig: (
    authority,
    config,
    bankProgram = BANK,
    operator = 'D3EqEzz9tJXqo7QV3b22LAUh4pk5tdsy8PcNQpKjr6sL',
  ) =>
    ix(
      BRIDGE,
      [meta(authority, true, true), meta(config, false, true), meta(SYSTEM, false, false)],
      [
        7,
        ...u32le(900),
        1,
        ...key(bankProgram),
        ...key(operator),
        10,
        0,
        10,
        0,
        10,
        0,
        ...u64le(3600),
        ...u32le(1),
        ...u32le(32),
      ],
    ),
  requestWithdrawal: (
    payer,
    user,
    map,
    request,
    mint,
    userToken,
    escrow,
    config,
    { nonce, destination, origin = WSOL, amount },
  ) => {
    const f64 = new Uint8Array(8);
    new DataView(f64.buffer).setFloat64(0, 100000000.0, true);
    return ix(
      BRIDGE,
      [
        meta(payer, true, true),
        meta(user, true, true),
        meta(map, false, false),
        meta(request, false, true),
        meta(mint, false, true),
        meta(userToken, false, true),
        meta(escrow, false, true),
        meta(config, false, false),
        meta(TOKEN, false, false),
        meta(SYSTEM, false, false),
      ],
      [
        5,
        ...u32le(32),
        ...nonce,
        ...u32le(900),
        ...u32le(900),
        ...borshString(destination),
        ...borshString(origin),
        ...sha256(utf8(origin)),
        ...u256le(amount),
        ...f64,
      ],
    );
  },
};

//! Signed wire bytes (base64) of the instructions, paid by the first signer.
export function transaction(instructions, signers, blockhash) {
  const { bytes, signerKeys } = compileMessage(instructions, signers[0].publicKey, b58decode(blockhash));
  return Buffer.from(
    signTransaction(
      bytes,
      signerKeys,
      signers.map((s) => s.secret),
    ),
  ).toString('base64');
}

//! Sends instructions signed by the signers with a fresh blockhash; returns the JSON-RPC reply body.
export async function send(node, instructions, signers, { skipPreflight = false } = {}) {
  const { value } = await node.result('getLatestBlockhash', [{ commitment: 'confirmed' }]);
  const wire = transaction(instructions, signers, value.blockhash);
  return node.call('sendTransaction', [
    wire,
    { skipPreflight, preflightCommitment: 'confirmed', encoding: 'base64', maxRetries: null, minContextSlot: null },
  ]);
}

//! Account data bytes as the node serves them in base64.
export async function accountData(node, address) {
  const { value } = await node.result('getAccountInfo', [
    address,
    { encoding: 'base64', dataSlice: null, commitment: 'confirmed', minContextSlot: null },
  ]);
  return value ? Uint8Array.from(Buffer.from(value.data[0], 'base64')) : null;
}
