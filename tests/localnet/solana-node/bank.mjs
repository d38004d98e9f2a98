// The bank program of the local Solana node. It has no program binary here: the node runs its
// three instructions (reset_merkle_root_state, update_merkle_root_state, request) itself on the
// runtime's accounts, with the rules written in README.md. Each instruction either returns its log
// lines or throws a BankFailure carrying the instruction error and the log lines so far.
import { createHash } from 'node:crypto';
import { ed25519 } from '@noble/curves/ed25519.js';
import { getAddressDecoder, getAddressEncoder } from '@solana/kit';
import { verify as blsVerify } from '../lib/bls.mjs';
import { equal, u64le } from '../lib/bytes.mjs';
import { leafHash, merkleRootMessage, verifyProof } from '../lib/merkle.mjs';

export const DEFAULT_BANK_PROGRAM = 'A7QUhmahHkSqQxEA7vDxaBYJVxjpZsj3dvRMyjbyt3s9';
export const IMPLEMENTATION_PROGRAM = 'D3EqEzz9tJXqo7QV3b22LAUh4pk5tdsy8PcNQpKjr6sL';
export const SYSTEM_PROGRAM = '11111111111111111111111111111111';
export const TOKEN_PROGRAM = 'TokenkegQfeZyiNwAJbNbGKPFXCWuBvf9Ss623VQ5DA';
export const ATA_PROGRAM = 'ATokenGPvbdGVxr1b2hvZbsiqW5xWH25efTNsLJA8knL';
export const NATIVE_MINT = 'So11111111111111111111111111111111111111112';

const sha256 = (...parts) => {
    const h = createHash('sha256');
    for (const p of parts) h.update(p);
    return new Uint8Array(h.digest());
};
const prefix = (text) => sha256(Buffer.from(text)).subarray(0, 8);

export const PREFIX = {
    reset: prefix('global:reset_merkle_root_state'),
    update: prefix('global:update_merkle_root_state'),
    request: prefix('global:request'),
    withdraw: prefix('global:withdraw'),
};
// Account discriminators of the two kinds of account the bank program writes.
const MERKLE_STATE_DISCRIMINATOR = prefix('account:MerkleRootState');
const EXECUTED_REQUEST_DISCRIMINATOR = prefix('account:ExecutedRequest');

// Merkle-root state account: 0..8 discriminator, 8..16 epoch u64 LE, 16..48 root, 48..112 the
// aggregate key that signed the root, 112..144 its signature, 144..148 the key's leaf index u32 LE,
// 148..156 the slot of the update u64 LE.
export const MERKLE_STATE_LEN = 156;
// Executed-request account: 0..8 discriminator, 8..40 withdrawal request, 40..48 sequence u64 LE,
// 48..80 amount u256 LE, 80..112 recipient, 112..144 mint, 144..152 slot u64 LE.
const EXECUTED_REQUEST_LEN = 152;

// Custom error codes (InstructionError [i, {"Custom": code}]).
export const BankError = {
    AccountListMismatch: 6000,
    Unauthorized: 6001,
    WrongEpoch: 6002,
    InvalidMerkleProof: 6003,
    InvalidBlsSignature: 6004,
    StateNotInitialized: 6005,
    AlreadyExecuted: 6006,
    InsufficientVaultBalance: 6007,
    InvalidMessage: 6008,
    InvalidAmount: 6009,
    InvalidRecipientTokenAccount: 6010,
};
const errorName = Object.fromEntries(Object.entries(BankError).map(([k, v]) => [v, k]));

export class BankFailure extends Error {
    constructor(err, logs) {
        super(typeof err === 'string' ? err : `custom ${err.Custom}`);
        this.err = err; // the instruction error: a name or {"Custom": code}
        this.logs = logs;
    }
}

const addressBytes = getAddressEncoder();
const addressText = getAddressDecoder();
const key = (text) => new Uint8Array(addressBytes.encode(text));

// Program-derived address: for bump 255 down to 0, SHA-256(seeds || bump || program ||
// "ProgramDerivedAddress"); the first digest that is not an Ed25519 curve point.
function pda(program, seeds) {
    const programBytes = key(program);
    for (let bump = 255; bump >= 0; bump--) {
        const digest = sha256(...seeds, Uint8Array.of(bump), programBytes, Buffer.from('ProgramDerivedAddress'));
        let onCurve = true;
        try {
            ed25519.Point.fromBytes(digest);
        } catch {
            onCurve = false;
        }
        if (!onCurve) return addressText.decode(digest);
    }
    throw new Error('no program-derived address for these seeds');
}

export function associatedTokenAddress(wallet, mint) {
    return pda(ATA_PROGRAM, [key(wallet), key(TOKEN_PROGRAM), key(mint)]);
}

// Little reader over instruction data; every read past the end throws InvalidInstructionData.
class Reader {
    constructor(bytes) {
        this.bytes = bytes;
        this.view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
        this.at = 0;
    }
    take(n) {
        if (this.at + n > this.bytes.length) throw new Error('short');
        const out = this.bytes.subarray(this.at, this.at + n);
        this.at += n;
        return out;
    }
    u32() {
        this.take(4);
        return this.view.getUint32(this.at - 4, true);
    }
    u64() {
        this.take(8);
        return this.view.getBigUint64(this.at - 8, true);
    }
    hashes() {
        const n = this.u32();
        if (n > 64) throw new Error('proof too long');
        return Array.from({ length: n }, () => Uint8Array.from(this.take(32)));
    }
    end() {
        if (this.at !== this.bytes.length) throw new Error('trailing bytes');
    }
}

const u256 = (bytes) => bytes.reduceRight((v, b) => (v << 8n) | BigInt(b), 0n);

// SPL Token account: 0..32 mint, 32..64 owner, 64..72 amount, 108 state (1 initialized, 2 frozen),
// 109..113 is_native tag, 113..121 the native account's rent reserve.
function tokenAccount(account) {
    if (!account || account.owner !== TOKEN_PROGRAM || account.data.length !== 165) return null;
    const d = account.data;
    const view = new DataView(d.buffer, d.byteOffset, d.byteLength);
    return {
        mint: addressText.decode(d.subarray(0, 32)),
        owner: addressText.decode(d.subarray(32, 64)),
        amount: view.getBigUint64(64, true),
        state: d[108],
        native: view.getUint32(109, true) === 1,
    };
}
function withTokenAmount(account, amount) {
    const data = Uint8Array.from(account.data);
    new DataView(data.buffer).setBigUint64(64, amount, true);
    return { ...account, data };
}

export class BankProgram {
    // programId: the bank program's address; authority: when set, the only payer allowed to reset
    // and update the merkle-root state.
    static create({
        programId = DEFAULT_BANK_PROGRAM,
        implementationProgramId = IMPLEMENTATION_PROGRAM,
        authority = null,
    } = {}) {
        const bank = new BankProgram();
        bank.programId = programId;
        bank.implementationProgramId = implementationProgramId;
        bank.authority = authority;
        bank.vault = pda(programId, [Buffer.from('vault')]);
        bank.bankState = pda(programId, [Buffer.from('bank_state')]);
        bank.merkleRootState = pda(programId, [Buffer.from('merkle_root_state')]);
        bank.tempVault = pda(implementationProgramId, [Buffer.from('temp_vault')]);
        bank.eventAuthority = pda(implementationProgramId, [Buffer.from('__event_authority')]);
        return bank;
    }

    requestAccount(withdrawalRequest, sequence) {
        return pda(this.programId, [Buffer.from('request'), withdrawalRequest, u64le(sequence)]);
    }

    // The stored merkle root, or null when the state account holds none.
    readMerkleState(account) {
        if (
            !account ||
            account.owner !== this.programId ||
            account.data.length < MERKLE_STATE_LEN ||
            !equal(account.data.subarray(0, 8), MERKLE_STATE_DISCRIMINATOR)
        )
            return null;
        const d = account.data;
        const view = new DataView(d.buffer, d.byteOffset, d.byteLength);
        return {
            epoch: view.getBigUint64(8, true),
            root: Uint8Array.from(d.subarray(16, 48)),
            aggregatePubkey: Uint8Array.from(d.subarray(48, 112)),
            aggregateSignature: Uint8Array.from(d.subarray(112, 144)),
            leafIndex: view.getUint32(144, true),
            slot: view.getBigUint64(148, true),
        };
    }

    // Runs one instruction. ix: {index, accounts: [{address, signer, writable}], data}; env:
    // {getAccount(address) -> {lamports, data, owner, executable} | null, setAccount(address, account | null),
    // rentExempt(len) -> lamports, slot}. Returns {name, logs, decoded}.
    execute(ix, env) {
        const logs = [`Program ${this.programId} invoke [1]`];
        const fail = (err, reason) => {
            logs.push(`Program log: Error: ${reason}`);
            const text = typeof err === 'string' ? err : `custom program error: 0x${err.Custom.toString(16)}`;
            logs.push(`Program ${this.programId} failed: ${text}`);
            throw new BankFailure(err, logs);
        };
        const custom = (code, reason) => fail({ Custom: code }, `${errorName[code]}: ${reason}`);
        const data = ix.data;
        const is = (p) => data.length >= 8 && equal(data.subarray(0, 8), p);
        let decoded;
        if (is(PREFIX.reset)) {
            logs.push('Program log: Instruction: ResetMerkleRootState');
            decoded = this.reset(ix, env, fail, custom, logs);
        } else if (is(PREFIX.update)) {
            logs.push('Program log: Instruction: UpdateMerkleRootState');
            decoded = this.update(ix, env, fail, custom, logs);
        } else if (is(PREFIX.request)) {
            logs.push('Program log: Instruction: Request');
            decoded = this.request(ix, env, fail, custom, logs);
        } else {
            fail('InvalidInstructionData', 'unknown instruction');
        }
        logs.push(`Program ${this.programId} success`);
        return { logs, decoded };
    }

    // The payer, merkle-root state, system program list of reset and update.
    checkStateAccounts(ix, fail, custom) {
        const a = ix.accounts;
        if (a.length !== 3) custom(BankError.AccountListMismatch, `expected 3 accounts, got ${a.length}`);
        if (a[1].address !== this.merkleRootState) {
            custom(
                BankError.AccountListMismatch,
                `account 1 is ${a[1].address}, expected the merkle-root state ${this.merkleRootState}`,
            );
        }
        if (a[2].address !== SYSTEM_PROGRAM)
            custom(BankError.AccountListMismatch, `account 2 is ${a[2].address}, expected the system program`);
        if (!a[0].signer) fail('MissingRequiredSignature', `the payer ${a[0].address} did not sign`);
        if (!a[0].writable || !a[1].writable)
            custom(BankError.AccountListMismatch, 'the payer and the merkle-root state must be writable');
        if (this.authority !== null && a[0].address !== this.authority) {
            custom(BankError.Unauthorized, `${a[0].address} is not the bank authority ${this.authority}`);
        }
        return a[0].address;
    }

    reset(ix, env, fail, custom, logs) {
        const payer = this.checkStateAccounts(ix, fail, custom);
        if (ix.data.length !== 8) fail('InvalidInstructionData', 'reset takes no arguments');
        const state = env.getAccount(this.merkleRootState);
        if (state) {
            const payerAccount = env.getAccount(payer);
            env.setAccount(payer, { ...payerAccount, lamports: payerAccount.lamports + state.lamports });
            env.setAccount(this.merkleRootState, null);
            logs.push('Program log: merkle-root state closed');
        } else {
            logs.push('Program log: merkle-root state already empty');
        }
        return { instruction: 'reset_merkle_root_state' };
    }

    update(ix, env, fail, custom, logs) {
        const payer = this.checkStateAccounts(ix, fail, custom);
        let args;
        try {
            const r = new Reader(ix.data.subarray(8));
            args = { epoch: r.u64(), root: Uint8Array.from(r.take(32)), leafIndex: r.u32(), proof: r.hashes() };
            args.aggregatePubkey = Uint8Array.from(r.take(64));
            args.aggregateSignature = Uint8Array.from(r.take(32));
            r.end();
        } catch {
            fail('InvalidInstructionData', 'update_merkle_root_state data does not decode');
        }
        const stateAccount = env.getAccount(this.merkleRootState);
        const stored = this.readMerkleState(stateAccount);
        if (stored && args.epoch !== stored.epoch + 1n) {
            custom(BankError.WrongEpoch, `epoch ${args.epoch} does not follow the stored epoch ${stored.epoch}`);
        }
        if (!verifyProof(leafHash(args.epoch, args.aggregatePubkey), args.leafIndex, args.proof, args.root)) {
            custom(BankError.InvalidMerkleProof, `the proof of leaf ${args.leafIndex} does not lead to the root`);
        }
        if (!blsVerify(args.aggregatePubkey, merkleRootMessage(args.epoch, args.root), args.aggregateSignature)) {
            custom(BankError.InvalidBlsSignature, 'the aggregate signature does not verify over the root');
        }

        const data = new Uint8Array(MERKLE_STATE_LEN);
        const view = new DataView(data.buffer);
        data.set(MERKLE_STATE_DISCRIMINATOR, 0);
        view.setBigUint64(8, args.epoch, true);
        data.set(args.root, 16);
        data.set(args.aggregatePubkey, 48);
        data.set(args.aggregateSignature, 112);
        view.setUint32(144, args.leafIndex, true);
        view.setBigUint64(148, BigInt(env.slot), true);
        this.store(env, payer, this.merkleRootState, stateAccount, data, fail);
        logs.push(`Program log: merkle root of epoch ${args.epoch} stored`);
        return {
            instruction: 'update_merkle_root_state',
            epoch: args.epoch.toString(),
            merkleRoot: Buffer.from(args.root).toString('hex'),
            leafIndex: args.leafIndex,
            proofLength: args.proof.length,
            aggregatePubkey: Buffer.from(args.aggregatePubkey).toString('hex'),
        };
    }

    // Writes a bank-owned account, funding it to rent exemption from the payer.
    store(env, payer, address, existing, data, fail) {
        const rent = env.rentExempt(data.length);
        const lamports = existing ? existing.lamports : 0n;
        if (lamports < rent) {
            const payerAccount = env.getAccount(payer);
            if (!payerAccount || payerAccount.lamports < rent - lamports)
                fail('InsufficientFunds', 'the payer cannot fund the account');
            env.setAccount(payer, { ...payerAccount, lamports: payerAccount.lamports - (rent - lamports) });
        }
        env.setAccount(address, {
            lamports: lamports < rent ? rent : lamports,
            data,
            owner: this.programId,
            executable: false,
        });
    }

    request(ix, env, fail, custom, logs) {
        let args;
        try {
            const r = new Reader(ix.data.subarray(8));
            args = { withdrawalRequest: Uint8Array.from(r.take(32)), sequence: r.u64() };
            const messageLength = r.u32();
            args.message = Uint8Array.from(r.take(messageLength));
            args.leafIndex = r.u32();
            args.proof = r.hashes();
            args.epoch = r.u64();
            args.aggregatePubkey = Uint8Array.from(r.take(64));
            args.aggregateSignature = Uint8Array.from(r.take(32));
            r.end();
        } catch {
            fail('InvalidInstructionData', 'request data does not decode');
        }

        // The 20 accounts, each with the role it must have and the flags it needs.
        const a = ix.accounts;
        if (a.length !== 20) custom(BankError.AccountListMismatch, `expected 20 accounts, got ${a.length}`);
        const payer = a[0].address;
        const recipient = a[9].address;
        const mint = a[14].address;
        const requestAccount = this.requestAccount(args.withdrawalRequest, args.sequence);
        const vaultToken = associatedTokenAddress(this.vault, mint);
        const recipientToken = associatedTokenAddress(recipient, mint);
        const tempVaultToken = associatedTokenAddress(this.tempVault, mint);
        const expected = [
            ['the payer', payer, 'sw'],
            ['the implementation program', this.implementationProgramId, ''],
            ['the vault', this.vault, ''],
            ['the request account', requestAccount, 'w'],
            ['the merkle-root state', this.merkleRootState, ''],
            ['the bank state', this.bankState, ''],
            ['the system program', SYSTEM_PROGRAM, ''],
            ['the payer', payer, 'sw'],
            ['the vault', this.vault, ''],
            ['the recipient', recipient, 'w'],
            ["the recipient's token account", recipientToken, 'w'],
            ['the temporary vault', this.tempVault, 'w'],
            ["the temporary vault's token account", tempVaultToken, 'w'],
            ["the vault's token account", vaultToken, 'w'],
            ['the mint', mint, ''],
            ['the SPL Token program', TOKEN_PROGRAM, ''],
            ['the associated-token-account program', ATA_PROGRAM, ''],
            ['the system program', SYSTEM_PROGRAM, ''],
            ['the event authority', this.eventAuthority, ''],
            ['the implementation program', this.implementationProgramId, ''],
        ];
        expected.forEach(([role, address, flags], i) => {
            if (a[i].address !== address)
                custom(BankError.AccountListMismatch, `account ${i} is ${a[i].address}, expected ${role} ${address}`);
            if (flags.includes('w') && !a[i].writable)
                custom(BankError.AccountListMismatch, `account ${i} (${role}) must be writable`);
        });
        if (!a[0].signer) fail('MissingRequiredSignature', `the payer ${payer} did not sign`);

        // The signed message: the withdraw prefix, amount u256 LE, withdrawal request, sequence u64 LE.
        const m = args.message;
        if (m.length !== 80 || !equal(m.subarray(0, 8), PREFIX.withdraw)) {
            custom(BankError.InvalidMessage, 'the message is not an 80-byte withdraw message');
        }
        const amount = u256(m.subarray(8, 40));
        const messageSequence = new DataView(m.buffer, m.byteOffset).getBigUint64(72, true);
        if (!equal(m.subarray(40, 72), args.withdrawalRequest) || messageSequence !== args.sequence) {
            custom(BankError.InvalidMessage, 'the message names another withdrawal request or sequence');
        }

        const stored = this.readMerkleState(env.getAccount(this.merkleRootState));
        if (!stored) custom(BankError.StateNotInitialized, 'no merkle root is stored');
        if (args.epoch !== stored.epoch)
            custom(BankError.WrongEpoch, `epoch ${args.epoch} is not the stored epoch ${stored.epoch}`);
        if (!verifyProof(leafHash(args.epoch, args.aggregatePubkey), args.leafIndex, args.proof, stored.root)) {
            custom(
                BankError.InvalidMerkleProof,
                `the proof of leaf ${args.leafIndex} does not lead to the stored root`,
            );
        }
        if (!blsVerify(args.aggregatePubkey, m, args.aggregateSignature)) {
            custom(BankError.InvalidBlsSignature, 'the aggregate signature does not verify over the withdraw message');
        }

        const executed = env.getAccount(requestAccount);
        if (executed && executed.data.length > 0) {
            custom(
                BankError.AlreadyExecuted,
                `withdrawal ${addressText.decode(args.withdrawalRequest)} sequence ${args.sequence} was already paid`,
            );
        }
        if (amount === 0n || amount > 0xffffffffffffffffn)
            custom(BankError.InvalidAmount, `amount ${amount} is not a token amount`);

        const vaultAccount = env.getAccount(vaultToken);
        const vault = tokenAccount(vaultAccount);
        if (!vault || vault.mint !== mint || vault.owner !== this.vault || vault.state !== 1 || vault.amount < amount) {
            custom(
                BankError.InsufficientVaultBalance,
                `the vault's token account holds ${vault ? vault.amount : 0n} of ${mint}, ${amount} needed`,
            );
        }
        const recipientAccount = env.getAccount(recipientToken);
        const to = tokenAccount(recipientAccount);
        if (!to || to.mint !== mint || to.owner !== recipient || to.state !== 1) {
            custom(
                BankError.InvalidRecipientTokenAccount,
                `${recipientToken} is not an open token account of ${recipient} for ${mint}`,
            );
        }

        // Pay out: a token transfer from the vault's account; wrapped SOL moves its lamports too.
        let fromNext = withTokenAmount(vaultAccount, vault.amount - amount);
        let toNext = withTokenAmount(recipientAccount, to.amount + amount);
        if (vault.native) {
            fromNext = { ...fromNext, lamports: fromNext.lamports - amount };
            toNext = { ...toNext, lamports: toNext.lamports + amount };
        }
        env.setAccount(vaultToken, fromNext);
        env.setAccount(recipientToken, toNext);

        const record = new Uint8Array(EXECUTED_REQUEST_LEN);
        const view = new DataView(record.buffer);
        record.set(EXECUTED_REQUEST_DISCRIMINATOR, 0);
        record.set(args.withdrawalRequest, 8);
        view.setBigUint64(40, args.sequence, true);
        record.set(m.subarray(8, 40), 48);
        record.set(key(recipient), 80);
        record.set(key(mint), 112);
        view.setBigUint64(144, BigInt(env.slot), true);
        this.store(env, payer, requestAccount, executed, record, fail);
        logs.push(`Program log: paid ${amount} of ${mint} to ${recipientToken}`);
        return {
            instruction: 'request',
            withdrawalRequest: addressText.decode(args.withdrawalRequest),
            sequence: args.sequence.toString(),
            epoch: args.epoch.toString(),
            amount: amount.toString(),
            recipient,
            recipientTokenAccount: recipientToken,
            mint,
            requestAccount,
        };
    }
}
