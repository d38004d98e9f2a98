// Known answers for the simulator's own tests: addresses its flows derive for the test keys,
// computed with @solana/kit and @noble/curves.
// Run from tests/: node generators/velkor_pda.mjs > data/velkor_pda.json
import { address, getAddressDecoder, getAddressEncoder, getProgramDerivedAddress } from '@solana/kit';
import { ed25519 } from '@noble/curves/ed25519.js';

const te = new TextEncoder();
const keyBytes = (text) => new Uint8Array(getAddressEncoder().encode(address(text)));
// The public key of the test key pair whose 32-byte secret is `fill` repeated.
const testKey = (fill) => getAddressDecoder().decode(ed25519.getPublicKey(new Uint8Array(32).fill(fill)));

const minter = 'MJ2goi336Vk8h4ppo4y5zqZA5d5mYC5u8chmuq15ZQY';
const depositAddresses = 'daddaSkJHzai1p6u77S8gZQVaLnYgZzdA81LKxr2tPP';
const usdcMint = '5rDEn8TiL7pmw7uD1gnrskHE6FtPKyG1gBk3ucMHXrBx'; // the minter's mint of USDC

const derive = async (program, seeds) =>
    (await getProgramDerivedAddress({ programAddress: address(program), seeds }))[0];

const out = {
    user_key_20: testKey(20),
    deposit_addresses_of_key_20: await derive(depositAddresses, [
        te.encode('deposit_addresses'),
        keyBytes(testKey(20)),
    ]),
    whitelisted_deposit_mint_usdc: await derive(minter, [te.encode('whitelisted_deposit_mint'), keyBytes(usdcMint)]),
};
process.stdout.write(JSON.stringify(out, null, 2) + '\n');
