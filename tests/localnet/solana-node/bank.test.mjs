// The bank program as the local Solana node runs it: merkle-root reset and update, and withdrawal
// requests paid out of the vault's wrapped-SOL account, with BLS-signed roots and withdrawals built
// here from the shared BLS and merkle modules. Each rule is checked by a valid input that passes
// and a table of inputs that break it.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { getAddressEncoder, getProgramDerivedAddress } from '@solana/kit';
import { findAssociatedTokenPda } from '@solana-program/token';
import * as bls from '../lib/bls.mjs';
import { merkleRootMessage } from '../lib/merkle.mjs';
import { BankError, IMPLEMENTATION_PROGRAM, MERKLE_STATE_LEN, NATIVE_MINT, PREFIX, TOKEN_PROGRAM } from './bank.mjs';
import {
    balance,
    call,
    control,
    createAtaInstruction,
    fundVault,
    funded,
    requestAccounts,
    requestData,
    requestInstruction,
    result,
    send,
    sha256,
    signer,
    stateInstruction,
    transfer,
    updateData,
    validatorSet,
    withNode,
    withdrawMessage,
} from './test-support.mjs';

const COMPUTE_LIMIT = {
    programAddress: 'ComputeBudget111111111111111111111111111111',
    accounts: [],
    data: Uint8Array.of(2, 0x20, 0xa1, 0x07, 0),
};
const custom = (index, code) => ({ InstructionError: [index, { Custom: code }] });

async function storedEpoch(node) {
    const value = (await result(node, 'getAccountInfo', [node.chain.bank.merkleRootState, { encoding: 'base64' }]))
        .value;
    return value === null ? null : Buffer.from(value.data[0], 'base64').readBigUInt64LE(8);
}

async function update(node, payer, set, overrides = {}, accountOptions = {}) {
    const data = updateData({ ...set, aggregateSignature: set.rootSignature, ...overrides });
    return send(node, payer, [stateInstruction(node.chain.bank, data, payer.address, accountOptions)]);
}

test('derived addresses agree with @solana/kit', async () =>
    withNode({}, async (node) => {
        const bank = node.chain.bank;
        const derive = async (program, ...seeds) =>
            (await getProgramDerivedAddress({ programAddress: program, seeds }))[0];
        assert.equal(bank.vault, await derive(bank.programId, 'vault'));
        assert.equal(bank.merkleRootState, await derive(bank.programId, 'merkle_root_state'));
        assert.equal(bank.bankState, await derive(bank.programId, 'bank_state'));
        assert.equal(bank.tempVault, await derive(IMPLEMENTATION_PROGRAM, 'temp_vault'));
        assert.equal(bank.eventAuthority, await derive(IMPLEMENTATION_PROGRAM, '__event_authority'));
        const wr = sha256('request seeds');
        const seq = Buffer.from([9, 0, 0, 0, 0, 0, 0, 1]);
        assert.equal(bank.requestAccount(wr, 0x0100000000000009n), await derive(bank.programId, 'request', wr, seq));
        const [ata] = await findAssociatedTokenPda({
            owner: bank.vault,
            mint: NATIVE_MINT,
            tokenProgram: TOKEN_PROGRAM,
        });
        assert.equal(
            requestAccounts(bank, {
                payer: bank.vault,
                recipient: bank.vault,
                withdrawalRequest: wr,
                sequence: 1n,
            })[13][0],
            ata,
        );
        assert.equal(getAddressEncoder().encode(bank.vault).length, 32);
    }));

test('update stores a signed root; the next epoch follows it; a reset clears it for any epoch', () =>
    withNode({}, async (node) => {
        const payer = await funded(node, 'payer');
        assert.equal(await storedEpoch(node), null);
        const first = await update(node, payer, validatorSet(5));
        assert.equal(first.reply.result, first.signature, JSON.stringify(first.reply.error));
        assert.equal(await storedEpoch(node), 5n);

        const state = (
            await result(node, 'getAccountInfo', [node.chain.bank.merkleRootState, { encoding: 'base64+zstd' }])
        ).value;
        assert.equal(state.owner, node.chain.bank.programId);
        assert.equal(state.space, MERKLE_STATE_LEN);
        assert.equal(state.lamports, Number(node.chain.rentExempt(MERKLE_STATE_LEN)));

        const next = validatorSet(6);
        assert.equal((await update(node, payer, next)).reply.error, undefined);
        const stored = node.chain.bank.readMerkleState(node.chain.getAccount(node.chain.bank.merkleRootState));
        assert.deepEqual(stored.root, next.root);
        assert.deepEqual(stored.aggregatePubkey, next.aggregatePubkey);

        const before = await balance(node, payer.address);
        const reset = await send(node, payer, [stateInstruction(node.chain.bank, PREFIX.reset, payer.address)]);
        assert.equal(reset.reply.error, undefined, JSON.stringify(reset.reply.error));
        assert.equal(await storedEpoch(node), null);
        assert.equal(await balance(node, payer.address), before - 5000 + state.lamports); // the state's rent comes back
        await control(node, { tick: 1 }); // a new blockhash: the same reset again is another transaction
        assert.equal(
            (await send(node, payer, [stateInstruction(node.chain.bank, PREFIX.reset, payer.address)])).reply.error,
            undefined,
        );
        assert.equal((await update(node, payer, validatorSet(3))).reply.error, undefined);
        assert.equal(await storedEpoch(node), 3n);

        const record = await result(node, 'localnetGetTransaction', [first.signature]);
        assert.equal(record.bank[0].instruction, 'update_merkle_root_state');
        assert.equal(record.bank[0].epoch, '5');
    }));

test('update refuses wrong accounts, signers, epochs, proofs and signatures', () =>
    withNode({}, async (node) => {
        const payer = await funded(node, 'payer');
        const bystander = await signer('bystander');
        const set = validatorSet(8);
        const other = validatorSet(8, 3, 'other validators');
        const wrongRoot = validatorSet(9);
        const twoOfThree = bls.aggregateSignatures(
            set.secrets.slice(0, 2).map((sk) => bls.sign(sk, merkleRootMessage(8, set.root))),
        );
        const cases = [
            [
                'another state account',
                {},
                { stateAddress: bystander.address },
                custom(0, BankError.AccountListMismatch),
            ],
            [
                'a payer who did not sign',
                {},
                { payer: bystander.address, payerRole: 'w' },
                { InstructionError: [0, 'MissingRequiredSignature'] },
            ],
            ['a proof from another index', { leafIndex: 1 }, {}, custom(0, BankError.InvalidMerkleProof)],
            [
                'a proof with a changed sibling',
                { proof: set.proof.map((h, i) => (i === 0 ? sha256('x') : h)) },
                {},
                custom(0, BankError.InvalidMerkleProof),
            ],
            [
                'a key that is not in the tree',
                {
                    aggregatePubkey: other.aggregatePubkey,
                    aggregateSignature: other.sign(merkleRootMessage(8, set.root)),
                },
                {},
                custom(0, BankError.InvalidMerkleProof),
            ],
            [
                'a signature over another root',
                { aggregateSignature: wrongRoot.rootSignature },
                {},
                custom(0, BankError.InvalidBlsSignature),
            ],
            [
                'a signature of two of the three keys',
                { aggregateSignature: twoOfThree },
                {},
                custom(0, BankError.InvalidBlsSignature),
            ],
            [
                'a signature that is not a point',
                { aggregateSignature: Buffer.alloc(32, 0xff) },
                {},
                custom(0, BankError.InvalidBlsSignature),
            ],
            ['data cut short', { proof: [], truncate: true }, {}, { InstructionError: [0, 'InvalidInstructionData'] }],
        ];
        for (const [name, overrides, accounts, err] of cases) {
            let data = updateData({ ...set, aggregateSignature: set.rootSignature, ...overrides });
            if (overrides.truncate) data = data.subarray(0, data.length - 1);
            const { payer: who = payer.address, ...rest } = accounts;
            const { reply } = await send(node, payer, [stateInstruction(node.chain.bank, data, who, rest)]);
            assert.equal(reply.error?.code, -32002, name);
            assert.deepEqual(reply.error.data.err, err, name);
            assert.ok(
                reply.error.data.logs.some((l) => l.startsWith('Program log: Error:')) ||
                    err.InstructionError[1] === 'InvalidInstructionData',
                name,
            );
        }
        assert.equal(await storedEpoch(node), null);

        assert.equal((await update(node, payer, set)).reply.error, undefined);
        await control(node, { tick: 1 });
        for (const epoch of [7, 8, 10]) {
            const { reply } = await update(node, payer, validatorSet(epoch));
            assert.deepEqual(reply.error?.data.err, custom(0, BankError.WrongEpoch), `epoch ${epoch} after 8`);
        }
        assert.equal(await storedEpoch(node), 8n);
    }));

test('only the bank authority resets and updates when one is set', () =>
    withNode({ bankAuthority: null }, async () => {
        const authority = await signer('authority');
        await withNode({ bankAuthority: authority.address }, async (node) => {
            const stranger = await funded(node, 'stranger');
            await result(node, 'requestAirdrop', [authority.address, 1_000_000_000]);
            const set = validatorSet(2);
            const { reply } = await update(node, stranger, set);
            assert.deepEqual(reply.error?.data.err, custom(0, BankError.Unauthorized));
            const reset = await send(node, stranger, [
                stateInstruction(node.chain.bank, PREFIX.reset, stranger.address),
            ]);
            assert.deepEqual(reset.reply.error?.data.err, custom(0, BankError.Unauthorized));
            assert.equal((await update(node, authority, set)).reply.error, undefined);
        });
    }));

// A node with a stored root of epoch 4, a funded vault, and the pieces of a valid withdrawal.
async function withdrawalSetUp(node) {
    const payer = await funded(node, 'payer', 20_000_000_000n);
    const recipient = await signer('recipient');
    const set = validatorSet(4);
    assert.equal((await update(node, payer, set)).reply.error, undefined);
    const vault = await fundVault(node, payer, 1_000_000_000n);
    const withdrawal = (amount, label = 'withdrawal 1', sequence = 11n, signWith = set) => {
        const withdrawalRequest = sha256(label);
        const message = withdrawMessage(amount, withdrawalRequest, sequence);
        return {
            withdrawalRequest,
            sequence,
            message,
            leafIndex: 0,
            proof: set.proof,
            epoch: 4n,
            aggregatePubkey: set.aggregatePubkey,
            aggregateSignature: signWith.sign(message),
        };
    };
    const instructions = async (w, { accounts, data } = {}) => {
        const list =
            accounts ?? requestAccounts(node.chain.bank, { payer: payer.address, recipient: recipient.address, ...w });
        const { instruction } = await createAtaInstruction(payer, recipient.address);
        return [COMPUTE_LIMIT, instruction, requestInstruction(node.chain.bank, list, data ?? requestData(w))];
    };
    const [recipientToken] = await findAssociatedTokenPda({
        owner: recipient.address,
        mint: NATIVE_MINT,
        tokenProgram: TOKEN_PROGRAM,
    });
    return { payer, recipient, set, vault, withdrawal, instructions, recipientToken };
}

const tokens = async (node, account) => {
    const reply = await call(node, 'getTokenAccountBalance', [account]);
    return reply.error ? null : reply.result.value.amount;
};

test('request pays a valid withdrawal once, out of the vault, with the recipient token account created in the same transaction', () =>
    withNode({}, async (node) => {
        const s = await withdrawalSetUp(node);
        const w = s.withdrawal(250_000_000n);
        const payerBefore = await balance(node, s.payer.address);
        const recipientLamports = await balance(node, s.recipientToken);
        const { reply, signature } = await send(node, s.payer, await s.instructions(w));
        assert.equal(reply.result, signature, JSON.stringify(reply.error));
        assert.equal(await tokens(node, s.recipientToken), '250000000');
        assert.equal(await tokens(node, s.vault.ata), '750000000');
        const rent = node.chain.rentExempt(165) + node.chain.rentExempt(152);
        assert.equal(BigInt(await balance(node, s.payer.address)), BigInt(payerBefore) - 5000n - rent); // one fee, two accounts
        assert.equal(recipientLamports, 0);
        assert.equal(BigInt(await balance(node, s.recipientToken)), node.chain.rentExempt(165) + 250_000_000n); // wrapped SOL moves its lamports

        const record = await result(node, 'localnetGetTransaction', [signature]);
        assert.deepEqual(
            record.bank.map((b) => [b.index, b.instruction, b.amount, b.recipient]),
            [[2, 'request', '250000000', s.recipient.address]],
        );
        assert.deepEqual(
            record.tokenBalanceChanges.find((c) => c.account === s.vault.ata),
            {
                account: s.vault.ata,
                mint: NATIVE_MINT,
                owner: node.chain.bank.vault,
                pre: '1000000000',
                post: '750000000',
            },
        );
        assert.deepEqual(record.tokenBalanceChanges.find((c) => c.account === s.recipientToken).post, '250000000');

        // The same withdrawal request and sequence again, in a new transaction (another compute limit).
        const again = await s.instructions(w);
        again[0] = { ...COMPUTE_LIMIT, data: Uint8Array.of(2, 0x21, 0xa1, 0x07, 0) };
        const repeat = await send(node, s.payer, again);
        assert.deepEqual(repeat.reply.error?.data.err, custom(2, BankError.AlreadyExecuted));
        // Another sequence of the same request is another withdrawal.
        assert.equal(
            (await send(node, s.payer, await s.instructions(s.withdrawal(1000n, 'withdrawal 1', 12n)))).reply.error,
            undefined,
        );
        assert.equal(await tokens(node, s.recipientToken), '250001000');
    }));

test('request refuses wrong accounts, signers, epochs, proofs, signatures and amounts', () =>
    withNode({}, async (node) => {
        const s = await withdrawalSetUp(node);
        const w = s.withdrawal(1000n);
        const bystander = await signer('bystander');
        const accounts = (changes) => {
            const list = requestAccounts(node.chain.bank, {
                payer: s.payer.address,
                recipient: s.recipient.address,
                ...w,
            });
            const copy = list.map((a) => [...a]);
            return changes(copy) ?? copy;
        };
        const otherSet = validatorSet(4, 4, 'other validators');
        const cases = [
            ['19 accounts', { accounts: accounts((l) => l.slice(0, 19)) }, custom(2, BankError.AccountListMismatch)],
            [
                'the vault token account swapped for the payer',
                {
                    accounts: accounts((l) => {
                        l[13][0] = s.payer.address;
                    }),
                },
                custom(2, BankError.AccountListMismatch),
            ],
            [
                'a request account of another sequence',
                {
                    accounts: accounts((l) => {
                        l[3][0] = node.chain.bank.requestAccount(w.withdrawalRequest, 99n);
                    }),
                },
                custom(2, BankError.AccountListMismatch),
            ],
            [
                'another implementation program',
                {
                    accounts: accounts((l) => {
                        l[1][0] = bystander.address;
                    }),
                },
                custom(2, BankError.AccountListMismatch),
            ],
            [
                'the recipient read-only',
                {
                    accounts: accounts((l) => {
                        l[9][1] = '';
                    }),
                },
                custom(2, BankError.AccountListMismatch),
            ],
            [
                'a payer who did not sign',
                {
                    accounts: accounts((l) => {
                        l[0] = [bystander.address, 'w'];
                        l[7] = [bystander.address, 'w'];
                    }),
                },
                { InstructionError: [2, 'MissingRequiredSignature'] },
            ],
            ['the next epoch', { data: requestData({ ...w, epoch: 5n }) }, custom(2, BankError.WrongEpoch)],
            [
                'a proof with a changed sibling',
                { data: requestData({ ...w, proof: [sha256('x'), ...w.proof.slice(1)] }) },
                custom(2, BankError.InvalidMerkleProof),
            ],
            [
                'a key outside the stored tree',
                {
                    data: requestData({
                        ...w,
                        aggregatePubkey: otherSet.aggregatePubkey,
                        aggregateSignature: otherSet.sign(w.message),
                    }),
                },
                custom(2, BankError.InvalidMerkleProof),
            ],
            [
                'a signature over another amount',
                { data: requestData({ ...w, aggregateSignature: s.withdrawal(1001n).aggregateSignature }) },
                custom(2, BankError.InvalidBlsSignature),
            ],
            [
                'a changed amount under the old signature',
                { data: requestData({ ...w, message: withdrawMessage(999_999n, w.withdrawalRequest, w.sequence) }) },
                custom(2, BankError.InvalidBlsSignature),
            ],
            [
                'a message of another sequence',
                { data: requestData({ ...w, message: withdrawMessage(1000n, w.withdrawalRequest, 12n) }) },
                custom(2, BankError.InvalidMessage),
            ],
            [
                'a message of 79 bytes',
                { data: requestData({ ...w, message: w.message.subarray(0, 79) }) },
                custom(2, BankError.InvalidMessage),
            ],
            [
                'more than the vault holds',
                s.withdrawal(1_000_000_001n, 'big'),
                custom(2, BankError.InsufficientVaultBalance),
            ],
            ['an amount of zero', s.withdrawal(0n, 'zero'), custom(2, BankError.InvalidAmount)],
        ];
        for (const [name, change, err] of cases) {
            const instructions = change.withdrawalRequest
                ? await s.instructions(change)
                : await s.instructions(w, change);
            const { reply } = await send(node, s.payer, instructions);
            assert.equal(reply.error?.code, -32002, name);
            assert.deepEqual(reply.error.data.err, err, name);
            assert.ok(
                reply.error.data.logs.some((l) => l.startsWith('Program log: Error:')),
                `${name}: ${reply.error.data.logs.join('\n')}`,
            );
        }
        assert.equal(await tokens(node, s.vault.ata), '1000000000');
        assert.equal(await tokens(node, s.recipientToken), null); // every refused transaction left nothing behind

        // Without preflight a refused request lands failed: the fee is paid, the token account created in
        // the same transaction is gone again.
        const before = await balance(node, s.payer.address);
        const { reply, signature } = await send(
            node,
            s.payer,
            await s.instructions(w, { data: requestData({ ...w, epoch: 3n }) }),
            { skipPreflight: true },
        );
        assert.equal(reply.result, signature);
        assert.deepEqual(
            (await result(node, 'getSignatureStatuses', [[signature]])).value[0].err,
            custom(2, BankError.WrongEpoch),
        );
        assert.equal(await balance(node, s.payer.address), before - 5000);
        assert.equal(await balance(node, s.recipientToken), 0);

        // With no stored root nothing is paid.
        await send(node, s.payer, [stateInstruction(node.chain.bank, PREFIX.reset, s.payer.address)]);
        assert.deepEqual(
            (await send(node, s.payer, await s.instructions(w))).reply.error?.data.err,
            custom(2, BankError.StateNotInitialized),
        );
    }));

test('ordinary instructions around a bank instruction run with it, all or nothing, for one fee', () =>
    withNode({}, async (node) => {
        const payer = await funded(node, 'payer');
        const [a, b] = [await signer('a'), await signer('b')];
        const set = validatorSet(12);
        const around = (data) => [
            transfer(payer, a.address, 1_000_000n),
            stateInstruction(node.chain.bank, data, payer.address),
            transfer(payer, b.address, 2_000_000n),
        ];

        const before = await balance(node, payer.address);
        const bad = await send(
            node,
            payer,
            around(updateData({ ...set, aggregateSignature: validatorSet(13).rootSignature })),
            { skipPreflight: true },
        );
        assert.deepEqual(
            (await result(node, 'getSignatureStatuses', [[bad.signature]])).value[0].err,
            custom(1, BankError.InvalidBlsSignature),
        );
        assert.deepEqual(
            [await balance(node, a.address), await balance(node, b.address), await balance(node, payer.address)],
            [0, 0, before - 5000],
        );

        const good = await send(node, payer, around(updateData({ ...set, aggregateSignature: set.rootSignature })));
        assert.equal(good.reply.result, good.signature, JSON.stringify(good.reply.error));
        assert.deepEqual([await balance(node, a.address), await balance(node, b.address)], [1_000_000, 2_000_000]);
        assert.equal(
            await balance(node, payer.address),
            before - 5000 - 5000 - 3_000_000 - Number(node.chain.rentExempt(MERKLE_STATE_LEN)),
        );
        assert.equal(await storedEpoch(node), 12n);
        const record = await result(node, 'localnetGetTransaction', [good.signature]);
        assert.deepEqual(
            record.transfers.map((t) => t.lamports),
            ['1000000', '2000000'],
        );
        assert.ok(
            record.logs.indexOf(`Program ${node.chain.bank.programId} success`) >
                record.logs.indexOf('Program 11111111111111111111111111111111 success'),
        );
    }));
