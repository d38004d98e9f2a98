// Shared pieces of the local Solana node's tests: the node started in this process on a free port,
// a JSON-RPC caller, key pairs from fixed seeds, transactions built and signed with @solana/kit,
// and the bank program's instruction data.
import { createHash } from 'node:crypto';
import * as kit from '@solana/kit';
import { getTransferSolInstruction } from '@solana-program/system';
import {
    findAssociatedTokenPda,
    getCreateAssociatedTokenIdempotentInstruction,
    getSyncNativeInstruction,
} from '@solana-program/token';
import * as bls from '../lib/bls.mjs';
import { parseJson, toJson } from '../lib/rpc-server.mjs';
import { buildTree, merkleRootMessage, validatorLeaves } from '../lib/merkle.mjs';
import {
    ATA_PROGRAM,
    IMPLEMENTATION_PROGRAM,
    NATIVE_MINT,
    PREFIX,
    SYSTEM_PROGRAM,
    TOKEN_PROGRAM,
    associatedTokenAddress,
} from './bank.mjs';
import { startSolanaNode } from './node.mjs';

export { kit };
export const sha256 = (text) => new Uint8Array(createHash('sha256').update(text).digest());

export async function withNode(options, body) {
    const node = await startSolanaNode({ slotMs: 0, ...options });
    try {
        return await body(node);
    } finally {
        await node.close();
    }
}

// The whole JSON-RPC reply ({result} or {error}), read with the node's own exact-integer JSON reader.
export async function call(node, method, params) {
    const response = await fetch(node.url, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: toJson({ jsonrpc: '2.0', id: 1, method, params }),
    });
    return { status: response.status, headers: response.headers, ...parseJson(await response.text()) };
}

export async function result(node, method, params) {
    const reply = await call(node, method, params);
    if (reply.error) throw new Error(`${method}: ${JSON.stringify(reply.error)}`);
    return reply.result;
}

export async function control(node, body) {
    const response = await fetch(`${node.url}control`, { method: 'POST', body: JSON.stringify(body) });
    return response.json();
}

export const signer = (label) => kit.createKeyPairSignerFromPrivateKeyBytes(sha256(`velkor solana-node test ${label}`));

// A signed transaction of `instructions` paid by `payer`, with the node's latest blockhash unless
// one is given.
export async function signed(node, payer, instructions, blockhash) {
    const lifetime = blockhash ?? (await result(node, 'getLatestBlockhash', [{ commitment: 'finalized' }])).value;
    const message = kit.pipe(
        kit.createTransactionMessage({ version: 'legacy' }),
        (m) => kit.setTransactionMessageFeePayerSigner(payer, m),
        (m) => kit.setTransactionMessageLifetimeUsingBlockhash(lifetime, m),
        (m) => kit.appendTransactionMessageInstructions(instructions, m),
    );
    const tx = await kit.signTransactionMessageWithSigners(message);
    return { tx, wire: kit.getBase64EncodedWireTransaction(tx), signature: kit.getSignatureFromTransaction(tx) };
}

export async function send(node, payer, instructions, config = {}) {
    const { wire, signature } = await signed(node, payer, instructions);
    const reply = await call(node, 'sendTransaction', [wire, { encoding: 'base64', ...config }]);
    return { reply, signature };
}

export async function funded(node, label, lamports = 10_000_000_000n) {
    const s = await signer(label);
    await result(node, 'requestAirdrop', [s.address, Number(lamports)]);
    return s;
}

export const transfer = (source, destination, amount) => getTransferSolInstruction({ source, destination, amount });
export const balance = async (node, address) =>
    (await result(node, 'getBalance', [address, { commitment: 'finalized' }])).value;

// ---- the bank program ----------------------------------------------------------------------

const u64 = (v) => {
    const b = Buffer.alloc(8);
    b.writeBigUInt64LE(BigInt(v));
    return b;
};
const u32 = (v) => {
    const b = Buffer.alloc(4);
    b.writeUInt32LE(v);
    return b;
};

// A validator set of `n` keys for an epoch: its tree, root, and the aggregate signature over the root.
export function validatorSet(epoch, n = 3, label = 'validators') {
    const secrets = Array.from({ length: n }, (_, i) => bls.secretKey(sha256(`${label} ${i}`)));
    const keys = secrets.map((sk) => bls.publicKey(sk));
    const aggregatePubkey = bls.aggregatePublicKeys(keys);
    const tree = buildTree(validatorLeaves(epoch, aggregatePubkey, keys));
    const sign = (message) => bls.aggregateSignatures(secrets.map((sk) => bls.sign(sk, message)));
    return {
        epoch: BigInt(epoch),
        secrets,
        keys,
        aggregatePubkey,
        tree,
        root: tree.root,
        proof: tree.proof(0),
        leafIndex: 0,
        rootSignature: sign(merkleRootMessage(epoch, tree.root)),
        sign,
    };
}

export function updateData({ epoch, root, leafIndex, proof, aggregatePubkey, aggregateSignature }) {
    return Buffer.concat([
        PREFIX.update,
        u64(epoch),
        root,
        u32(leafIndex),
        u32(proof.length),
        ...proof,
        aggregatePubkey,
        aggregateSignature,
    ]);
}

export function withdrawMessage(amount, withdrawalRequest, sequence) {
    const a = Buffer.alloc(32);
    let v = BigInt(amount);
    for (let i = 0; i < 32; i++, v >>= 8n) a[i] = Number(v & 0xffn);
    return Buffer.concat([PREFIX.withdraw, a, withdrawalRequest, u64(sequence)]);
}

export function requestData({
    withdrawalRequest,
    sequence,
    message,
    leafIndex,
    proof,
    epoch,
    aggregatePubkey,
    aggregateSignature,
}) {
    return Buffer.concat([
        PREFIX.request,
        withdrawalRequest,
        u64(sequence),
        u32(message.length),
        message,
        u32(leafIndex),
        u32(proof.length),
        ...proof,
        u64(epoch),
        aggregatePubkey,
        aggregateSignature,
    ]);
}

const role = (flags) =>
    flags === 'sw'
        ? kit.AccountRole.WRITABLE_SIGNER
        : flags === 'w'
          ? kit.AccountRole.WRITABLE
          : kit.AccountRole.READONLY;

export function stateInstruction(bank, data, payer, { stateAddress = bank.merkleRootState, payerRole = 'sw' } = {}) {
    return {
        programAddress: bank.programId,
        accounts: [
            { address: payer, role: role(payerRole) },
            { address: stateAddress, role: role('w') },
            { address: SYSTEM_PROGRAM, role: role('') },
        ],
        data,
    };
}

// The 20 accounts of request, in order, with their flags.
export function requestAccounts(bank, { payer, recipient, mint = NATIVE_MINT, withdrawalRequest, sequence }) {
    const ata = (wallet) => associatedTokenAddress(wallet, mint);
    return [
        [payer, 'sw'],
        [IMPLEMENTATION_PROGRAM, ''],
        [bank.vault, ''],
        [bank.requestAccount(withdrawalRequest, sequence), 'w'],
        [bank.merkleRootState, ''],
        [bank.bankState, ''],
        [SYSTEM_PROGRAM, ''],
        [payer, 'sw'],
        [bank.vault, ''],
        [recipient, 'w'],
        [ata(recipient), 'w'],
        [bank.tempVault, 'w'],
        [ata(bank.tempVault), 'w'],
        [ata(bank.vault), 'w'],
        [mint, ''],
        [TOKEN_PROGRAM, ''],
        [ATA_PROGRAM, ''],
        [SYSTEM_PROGRAM, ''],
        [bank.eventAuthority, ''],
        [IMPLEMENTATION_PROGRAM, ''],
    ];
}

export function requestInstruction(bank, accounts, data) {
    return {
        programAddress: bank.programId,
        accounts: accounts.map(([address, flags]) => ({ address, role: role(flags) })),
        data,
    };
}

export async function createAtaInstruction(payer, owner, mint = NATIVE_MINT) {
    const [ata] = await findAssociatedTokenPda({ owner, mint, tokenProgram: TOKEN_PROGRAM });
    return { ata, instruction: getCreateAssociatedTokenIdempotentInstruction({ payer, ata, owner, mint }) };
}

// Puts `lamports` of wrapped SOL into the vault's token account (the liquidity set-up).
export async function fundVault(node, payer, lamports) {
    const bank = node.chain.bank;
    const { ata, instruction } = await createAtaInstruction(payer, bank.vault);
    const { reply, signature } = await send(node, payer, [
        instruction,
        transfer(payer, ata, lamports),
        getSyncNativeInstruction({ account: ata }),
    ]);
    if (reply.error) throw new Error(`vault funding: ${JSON.stringify(reply.error)}`);
    return { ata, signature };
}
