// A deposit-addresses account as the Zelora stand-in writes it (its own program-address derivation
// and account layout, tests/localnet/zelora-node/), for the client's reading of that layout.
// Run from tests/: node generators/deposit_addresses_account.mjs > data/deposit_addresses_account.json
import { DEFAULT_BANK_PROGRAM, pda } from '../localnet/zelora-node/keys.mjs';
import { depositAddressesData } from '../localnet/zelora-node/layouts.mjs';

const hex = (bytes) => Buffer.from(bytes).toString('hex');

const owner = '9xQeWvG816bUx9EPjHmaT23yvVM2ZWbrrpZb9PusVFin';
// A non-zero initialisation argument, so that no byte of it can pass for the deposit address.
const argument = Uint8Array.from({ length: 32 }, (_, i) => 0xa0 + i);
const [account, bump] = pda.depositAddresses(owner);
const [solanaDepositAddress] = pda.solanaDepositAddress(owner, DEFAULT_BANK_PROGRAM);

const out = {
    owner,
    account,
    bank_program: DEFAULT_BANK_PROGRAM,
    solana_deposit_address: solanaDepositAddress,
    data: hex(depositAddressesData(bump, owner, argument, solanaDepositAddress)),
};
process.stdout.write(JSON.stringify(out, null, 2) + '\n');
