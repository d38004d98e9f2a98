// Checks of what the stand-in nodes received, shared by the scenarios. Addresses are derived here
// with @solana/kit and instruction data read with this file's own byte readers, so a check does not
// lean on velkor's code or on the nodes' own decoders alone.
import assert from 'node:assert/strict';
import {
  BANK,
  SYSTEM,
  depositAddressOf,
  zeloraAta,
  zeloraMintOf,
  WSOL,
  DEPOSIT_ADDRESSES,
  pda,
  keyBytes,
  MINTER,
  BRIDGE,
  USDC,
  u32le,
} from './harness.mjs';
import { createHash } from 'node:crypto';

const bytes = (b64) => new Uint8Array(Buffer.from(b64, 'base64'));
const u64At = (b, at) => new DataView(b.buffer, b.byteOffset).getBigUint64(at, true);
const u32At = (b, at) => new DataView(b.buffer, b.byteOffset).getUint32(at, true);
export const sha256 = (text) => new Uint8Array(createHash('sha256').update(text).digest());
//! The 8-byte prefix of a bank instruction: SHA-256("global:" + name)[0..8].
const bankPrefix = (name) => sha256(`global:${name}`).subarray(0, 8);
const startsWith = (b, prefix) => prefix.every((v, i) => b[i] === v);

//! A Solana System-program transfer decoded from its data: {lamports} or null.
export function systemTransfer(ix) {
  if (ix.programId !== SYSTEM) return null;
  const data = bytes(ix.data);
  if (data.length !== 12 || u32At(data, 0) !== 2) return null;
  return { from: ix.accounts[0], to: ix.accounts[1], lamports: u64At(data, 4) };
}

//! The bank instruction a Solana transaction carries: {name, data, accounts} or null.
export function bankInstruction(tx) {
  for (const ix of tx.instructions) {
    if (ix.programId !== BANK) continue;
    const data = bytes(ix.data);
    for (const name of ['update_merkle_root_state', 'reset_merkle_root_state', 'request']) {
      if (startsWith(data, bankPrefix(name))) return { name, data, accounts: ix.accounts };
    }
  }
  return null;
}

//! The merkle-root updates and resets that landed on the Solana node, in order:
//! [{name, epoch (update only), signers, feePayer, accounts}].
export async function bankMerkleTransactions(net) {
  const out = [];
  for (const tx of await net.solana.transactions(BANK)) {
    const ix = bankInstruction(tx);
    if (!ix || ix.name === 'request') continue;
    const entry = {
      name: ix.name,
      signers: tx.signers,
      feePayer: tx.feePayer,
      accounts: ix.accounts,
      signature: tx.signature,
    };
    if (ix.name === 'update_merkle_root_state') entry.epoch = u64At(ix.data, 8);
    out.push(entry);
  }
  return out;
}

//! The epoch stored in the Solana merkle-root state account (bytes 8..16), or null without one.
export async function storedMerkleEpoch(net) {
  const state = await pda(BANK, ['merkle_root_state']);
  const reply = await net.solana.result('getAccountInfo', [state, { encoding: 'base64' }]);
  if (!reply.value) return null;
  const data = bytes(reply.value.data[0]);
  return u64At(data, 8);
}

//! Checks each merkle-root transaction: paid and signed by the Solana payer alone, with the
//! payer, the merkle-root state and the system program as its accounts.
export async function assertMerkleTransactionShape(net, entries) {
  const state = await pda(BANK, ['merkle_root_state']);
  for (const e of entries) {
    assert.deepEqual(e.signers, [net.keys['solana-payer']], `${e.name} signed by the Solana payer alone`);
    assert.equal(e.feePayer, net.keys['solana-payer']);
    assert.deepEqual(e.accounts, [net.keys['solana-payer'], state, SYSTEM], `${e.name} accounts`);
  }
}

//! The cross-chain submissions the Zelora node answered, optionally of one method.
export async function crossChain(net, method = 'submitCrossChainDeposit') {
  return (await net.zelora.records()).filter((r) => r.kind === 'crossChain' && r.method === method);
}

//! Checks every deposit the Zelora node was told about: the user's deposit-addresses account was
//! initialised by a transaction the Zelora payer alone paid and signed (preflight skipped); the
//! Solana funding is one System transfer of `amount` from the Solana payer (sole signer) to the
//! user's deposit address PDA(bank, "deposit", user); the submission names that transaction,
//! the wrapped-SOL mint and the amount; a Submitted one minted `amount` to the user's token account.
//! Returns the submissions.
export async function assertDeposits(net, { count, amount, statuses = ['Submitted'] }) {
  const submissions = await crossChain(net);
  assert.equal(submissions.length, count, 'deposit submissions');
  const zeloraTxs = await net.zelora.transactions();
  const solanaTxs = new Map((await net.solana.transactions()).map((t) => [t.signature, t]));
  const solanaPayer = net.keys['solana-payer'];
  const zeloraPayer = net.keys['zelora-payer'];
  for (const s of submissions) {
    assert.ok(statuses.includes(s.status), `status ${s.status} (${s.reason ?? ''})`);
    assert.equal(s.originMint, WSOL);
    assert.equal(s.amount, String(amount));
    const depositAddress = await depositAddressOf(s.user);
    const init = zeloraTxs.find((t) =>
      t.instructions.some((i) => i.programId === DEPOSIT_ADDRESSES && i.decoded?.owner === s.user),
    );
    assert.ok(init, `deposit-addresses account of ${s.user} initialised`);
    assert.deepEqual(init.signers, [zeloraPayer], 'the Zelora payer alone signs the initialisation');
    assert.equal(init.skipPreflight, true, 'the initialisation skips preflight');
    const initIx = init.instructions.find((i) => i.programId === DEPOSIT_ADDRESSES);
    assert.equal(
      Buffer.from(initIx.data, 'base64').toString('hex'),
      '00' + '00'.repeat(32),
      'initialise with 32 zero bytes',
    );
    assert.equal(
      initIx.decoded.solanaDepositAddress,
      depositAddress,
      'the node stored the deposit address @solana/kit derives',
    );

    const funding = solanaTxs.get(s.signature);
    assert.ok(funding, `Solana funding ${s.signature} landed`);
    assert.equal(funding.err, null);
    assert.equal(funding.feePayer, solanaPayer);
    assert.deepEqual(funding.signers, [solanaPayer]);
    assert.equal(funding.instructions.length, 1, 'the funding holds only the transfer');
    const t = systemTransfer(funding.instructions[0]);
    assert.ok(t, 'the funding is a System transfer');
    assert.deepEqual(t, { from: solanaPayer, to: depositAddress, lamports: BigInt(amount) });

    if (s.status === 'Submitted') {
      const mint = await zeloraMintOf(WSOL);
      assert.equal(s.mint, mint);
      assert.equal(s.tokenAccount, await zeloraAta(s.user, mint));
      const minted = zeloraTxs.find((r) => r.solanaSignature === s.signature);
      assert.ok(minted, 'tokens minted for the deposit');
      const change = minted.tokenBalanceChanges[0];
      assert.equal(change.owner, s.user);
      assert.equal(BigInt(change.post) - BigInt(change.pre), BigInt(amount));
    }
  }
  return submissions;
}

//! The Zelora minting set-up's transactions by instruction, in order: [{what, signers, decoded}].
export async function mintingTransactions(net) {
  const out = [];
  for (const t of await net.zelora.transactions()) {
    for (const i of t.instructions) {
      if (i.programId !== MINTER && i.programId !== BRIDGE) continue;
      const tag = Buffer.from(i.data, 'base64')[0];
      const what =
        i.programId === MINTER
          ? { 1: 'init_mint', 4: 'whitelist_deposit_mint', 5: 'create_unified_mint_map' }[tag]
          : { 7: 'update_chain_config', 5: 'request_withdrawal' }[tag];
      out.push({ what, signers: t.signers, feePayer: t.feePayer, decoded: i.decoded, signature: t.signature });
    }
  }
  return out;
}

//! The addresses the minting set-up creates for a Solana mint.
export async function mintingAddresses(solanaMint) {
  const hash = sha256(solanaMint);
  const mint = await pda(MINTER, ['mint', u32le(900), hash]);
  return {
    mint,
    whitelist: await pda(MINTER, ['whitelisted_deposit_mint', keyBytes(mint)]),
    map: await pda(MINTER, ['unified', u32le(900), hash]),
  };
}

export const TOKENS = [
  { name: 'SOL', mint: WSOL, decimals: 9 },
  { name: 'USDC', mint: USDC, decimals: 6 },
];

//! Whether an account exists on the Zelora node.
export async function zeloraAccount(net, address) {
  const reply = await net.zelora.result('getAccountInfo', [address, { encoding: 'base64' }]);
  return reply.value;
}

//! The u64 token amount of a Zelora token account (bytes 64..72), 0 without one.
export async function zeloraTokenBalance(net, account) {
  const value = await zeloraAccount(net, account);
  if (!value) return 0n;
  return u64At(bytes(value.data[0]), 64);
}
