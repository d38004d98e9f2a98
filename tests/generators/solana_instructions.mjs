// Known answers for the Solana instruction builders, written to tests/data/solana_instructions.json.
//
// Run from tests/: node generators/solana_instructions.mjs > data/solana_instructions.json
//
// Keys come from fixed labels (SHA-256 of the label). Program addresses, associated token account
// addresses (findAssociatedTokenPda) and the instructions themselves (program, accounts with their
// signer and writable flags, data bytes) come from @solana-program/system and @solana-program/token.
// The Compute Budget program has no builder here; its instruction is pinned by hand in the test and
// executed by the runtime test.
import { createHash } from 'node:crypto';
import * as kit from '@solana/kit';
import * as system from '@solana-program/system';
import * as token from '@solana-program/token';

const b58 = kit.getBase58Decoder();
const hex = (bytes) => Buffer.from(bytes).toString('hex');
const address = (label) => b58.decode(createHash('sha256').update(`velkor solana ${label}`).digest());

function describe(ix) {
    return {
        program_id: ix.programAddress,
        accounts: ix.accounts.map((a) => ({
            pubkey: a.address,
            is_signer: kit.isSignerRole(a.role),
            is_writable: kit.isWritableRole(a.role),
        })),
        data: hex(ix.data),
    };
}

const payer = address('payer');
const wallet = address('wallet');
const recipient = address('recipient');
const mint = address('mint');

const atas = [];
for (const [w, m, program] of [
    [wallet, mint, token.TOKEN_PROGRAM_ADDRESS],
    [wallet, 'So11111111111111111111111111111111111111112', token.TOKEN_PROGRAM_ADDRESS],
    [payer, mint, token.TOKEN_PROGRAM_ADDRESS],
    [wallet, mint, 'Tokenis9xgQh7yMRbNBnV6uFq7LANbuZJwebxWBWixf'],
]) {
    const [ata] = await token.findAssociatedTokenPda({ owner: w, mint: m, tokenProgram: program });
    atas.push({ wallet: w, mint: m, token_program: program, address: ata });
}

const nativeAta = atas[1].address;

const instructions = {
    system_transfer: {
        from: payer,
        to: recipient,
        lamports: '1000000007',
        ...describe(
            system.getTransferSolInstruction({
                source: kit.createNoopSigner(payer),
                destination: recipient,
                amount: 1000000007n,
            }),
        ),
    },
    system_transfer_max: {
        from: payer,
        to: recipient,
        lamports: '18446744073709551615',
        ...describe(
            system.getTransferSolInstruction({
                source: kit.createNoopSigner(payer),
                destination: recipient,
                amount: 18446744073709551615n,
            }),
        ),
    },
    sync_native: {
        account: nativeAta,
        ...describe(token.getSyncNativeInstruction({ account: nativeAta })),
    },
    create_idempotent: {
        funding: payer,
        wallet,
        mint,
        token_program: token.TOKEN_PROGRAM_ADDRESS,
        ...describe(
            token.getCreateAssociatedTokenIdempotentInstruction({
                payer: kit.createNoopSigner(payer),
                ata: atas[0].address,
                owner: wallet,
                mint,
                tokenProgram: token.TOKEN_PROGRAM_ADDRESS,
            }),
        ),
    },
};

const output = {
    generator: 'tests/generators/solana_instructions.mjs',
    libraries: ['@solana/kit', '@solana-program/system', '@solana-program/token'],
    program_ids: {
        system: system.SYSTEM_PROGRAM_ADDRESS,
        token: token.TOKEN_PROGRAM_ADDRESS,
        associated_token: token.ASSOCIATED_TOKEN_PROGRAM_ADDRESS,
    },
    associated_token_accounts: atas,
    instructions,
};
process.stdout.write(JSON.stringify(output, null, 1) + '\n');
