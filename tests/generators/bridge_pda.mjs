// Known answers for the bridge programs' derived addresses, the origin-mint hashes and the bank
// program's instruction prefixes, computed with @solana/kit and @noble/hashes.
// Run from tests/: node generators/bridge_pda.mjs > data/bridge_pda.json
import { address, getAddressDecoder, getAddressEncoder, getProgramDerivedAddress } from '@solana/kit';
import { sha256 } from '@noble/hashes/sha2.js';

const te = new TextEncoder();
const keyBytes = (text) => new Uint8Array(getAddressEncoder().encode(address(text)));
const hex = (bytes) => Buffer.from(bytes).toString('hex');
const u32le = (n) => {
    const b = new Uint8Array(4);
    new DataView(b.buffer).setUint32(0, n, true);
    return b;
};
const u64le = (n) => {
    const b = new Uint8Array(8);
    new DataView(b.buffer).setBigUint64(0, n, true);
    return b;
};

const programs = {
    bridge: 'brhPfKExpnYDHroomHrk7PNJ4UXJx9SYohCCtd6r8N1',
    minter: 'MJ2goi336Vk8h4ppo4y5zqZA5d5mYC5u8chmuq15ZQY',
    deposit_addresses: 'daddaSkJHzai1p6u77S8gZQVaLnYgZzdA81LKxr2tPP',
    implementation: 'D3EqEzz9tJXqo7QV3b22LAUh4pk5tdsy8PcNQpKjr6sL',
    associated_token_account: 'ATokenGPvbdGVxr1b2hvZbsiqW5xWH25efTNsLJA8knL',
    zelora_token: 'Tokenis9xgQh7yMRbNBnV6uFq7LANbuZJwebxWBWixf',
    spl_token: 'TokenkegQfeZyiNwAJbNbGKPFXCWuBvf9Ss623VQ5DA',
    // An example bank program id (the real one comes from the command line): bytes 3, 10, 17, ...
    bank: getAddressDecoder().decode(Uint8Array.from({ length: 32 }, (_, i) => (3 + 7 * i) & 0xff)),
};
const mints = {
    wsol: 'So11111111111111111111111111111111111111112',
    usdc: 'EPjFWdd5AufqSSqeM2qN1xzybapC8G4wEGGkZwyTDt1v',
};
// Example wallets and request addresses.
const user = '9xQeWvG816bUx9EPjHmaT23yvVM2ZWbrrpZb9PusVFin';
const withdrawalRequest = 'GdnSyH3YtwcxFvQrVVJMm1JhTS4QVX7MFsX56uJLUfiZ';

const originHash = (text) => sha256(te.encode(text));
// A withdrawal nonce as the withdrawal test builds it: "withdrawal_" and the UNIX seconds, zero-padded.
const nonce = new Uint8Array(32);
nonce.set(te.encode('withdrawal_1700000000'));

const cases = [];
async function derive(name, program, seeds) {
    const [addr, bump] = await getProgramDerivedAddress({ programAddress: address(programs[program]), seeds });
    cases.push({ name, program: programs[program], seeds: seeds.map(hex), address: addr, bump });
}

await derive('deposit_addresses', 'deposit_addresses', [te.encode('deposit_addresses'), keyBytes(user)]);
await derive('chain_config', 'bridge', [te.encode('operator'), u32le(900)]);
await derive('withdrawal_request', 'bridge', [te.encode('withdrawal_request'), keyBytes(user), nonce]);
await derive('mint_authority', 'minter', [te.encode('mint_authority')]);
for (const [tag, text] of Object.entries(mints)) {
    const h = originHash(text);
    await derive(`mint_${tag}`, 'minter', [te.encode('mint'), u32le(900), h]);
    await derive(`unified_${tag}`, 'minter', [te.encode('unified'), u32le(900), h]);
}
const mintWsol = cases.find((c) => c.name === 'mint_wsol').address;
await derive('whitelisted_deposit_mint_wsol', 'minter', [te.encode('whitelisted_deposit_mint'), keyBytes(mintWsol)]);
await derive('ata_zelora_token', 'associated_token_account', [
    keyBytes(withdrawalRequest),
    keyBytes(programs.zelora_token),
    keyBytes(mintWsol),
]);
await derive('ata_spl_token', 'associated_token_account', [
    keyBytes(user),
    keyBytes(programs.spl_token),
    keyBytes(mints.wsol),
]);
await derive('vault', 'bank', [te.encode('vault')]);
await derive('bank_state', 'bank', [te.encode('bank_state')]);
await derive('merkle_root_state', 'bank', [te.encode('merkle_root_state')]);
await derive('request', 'bank', [te.encode('request'), keyBytes(withdrawalRequest), u64le(0x0102030405060708n)]);
await derive('temp_vault', 'implementation', [te.encode('temp_vault')]);
await derive('event_authority', 'implementation', [te.encode('__event_authority')]);

const prefixes = {};
for (const name of ['reset_merkle_root_state', 'update_merkle_root_state', 'request', 'withdraw']) {
    prefixes[name] = hex(sha256(te.encode(`global:${name}`)).slice(0, 8));
}

const out = {
    keys: { user, withdrawal_request: withdrawalRequest, bank: programs.bank, nonce: hex(nonce) },
    origin_mint_hashes: Object.fromEntries(Object.entries(mints).map(([k, t]) => [t, hex(originHash(t))])),
    instruction_prefixes: prefixes,
    pdas: cases,
};
process.stdout.write(JSON.stringify(out, null, 2) + '\n');
