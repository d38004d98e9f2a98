// The local Solana chain: LiteSVM (the Solana runtime with the System, SPL Token, associated-token-
// account and Compute Budget programs) plus what a node adds around it: slots and recent
// blockhashes, signature checks, the status of every landed transaction, and the bank program,
// which this node runs itself (bank.mjs).
//
// Slots: the chain starts at slot 1; a slot ends at every getSignatureStatuses call (after it is
// answered), at every tick of the slot timer, and on request (/control {"tick":N}). Each slot has a
// fresh blockhash, valid for `blockhashValidSlots` slots. A transaction lands "processed" in the
// current slot S, is "confirmed" from slot S+1 on and "finalized" from slot S+finalizeDepth on.
//
// LiteSVM runs with its own signature, blockhash and duplicate checks off: this node does all three
// before anything executes, so that a transaction that also calls the bank program can run in
// pieces (LiteSVM for the ordinary instructions, bank.mjs for the bank's) and still be atomic: every
// account of the transaction is saved first and put back when any piece fails.
import { ed25519 } from '@noble/curves/ed25519.js';
import {
    getBase58Decoder,
    getBase58Encoder,
    getCompiledTransactionMessageDecoder,
    getCompiledTransactionMessageEncoder,
} from '@solana/kit';
import { FailedTransactionMetadata, LiteSVM } from 'litesvm';
import { RpcError } from '../lib/rpc-server.mjs';
import { transactionErrorText } from '../lib/tx-errors.mjs';
import { BankFailure, BankProgram, SYSTEM_PROGRAM, TOKEN_PROGRAM } from './bank.mjs';
import { instructionError, landsInBlock, liteSvmErrorJson } from './tx-error.mjs';

const COMPUTE_BUDGET_PROGRAM = 'ComputeBudget111111111111111111111111111111';
const LAMPORTS_PER_SIGNATURE = 5000n;
const PACKET_DATA_SIZE = 1232;

const b58 = getBase58Decoder(); // bytes -> text
const b58bytes = getBase58Encoder(); // text -> bytes
const messageDecoder = getCompiledTransactionMessageDecoder();
const messageEncoder = getCompiledTransactionMessageEncoder();

const invalidTransaction = (why) => new RpcError(-32602, `invalid transaction: ${why}`);

// Transaction wire form: compact-u16 signature count, the 64-byte signatures, then the message.
function splitWire(wire) {
    let count = 0;
    let at = 0;
    for (let shift = 0; ; shift += 7) {
        if (at >= wire.length || shift > 14) throw invalidTransaction('bad signature count');
        const b = wire[at++];
        count |= (b & 0x7f) << shift;
        if ((b & 0x80) === 0) break;
    }
    if (wire.length < at + 64 * count) throw invalidTransaction('truncated signatures');
    const signatures = Array.from({ length: count }, (_, i) => wire.subarray(at + 64 * i, at + 64 * (i + 1)));
    return { signatures, messageBytes: wire.subarray(at + 64 * count) };
}

// Priority fee and fee of a compiled message: 5000 lamports per signature plus the compute-unit
// price times the compute-unit limit.
function messageFee(message) {
    let limit = null;
    let price = 0n;
    let others = 0;
    for (const ix of message.instructions) {
        const program = message.staticAccounts[ix.programAddressIndex];
        const d = ix.data ?? new Uint8Array();
        if (program === COMPUTE_BUDGET_PROGRAM) {
            const view = new DataView(d.buffer, d.byteOffset, d.byteLength);
            if (d[0] === 2 && d.length >= 5) limit = BigInt(view.getUint32(1, true));
            if (d[0] === 3 && d.length >= 9) price = view.getBigUint64(1, true);
        } else {
            others += 1;
        }
    }
    const units = limit ?? BigInt(Math.min(200_000 * others, 1_400_000));
    const priority = (price * units + 999_999n) / 1_000_000n;
    return LAMPORTS_PER_SIGNATURE * BigInt(message.header.numSignerAccounts) + priority;
}

function accountMetas(message) {
    const h = message.header;
    const n = message.staticAccounts.length;
    return message.staticAccounts.map((address, i) => ({
        address,
        signer: i < h.numSignerAccounts,
        writable:
            i < h.numSignerAccounts
                ? i < h.numSignerAccounts - h.numReadonlySignerAccounts
                : i < n - h.numReadonlyNonSignerAccounts,
    }));
}

const plain = (account) =>
    account.exists
        ? {
              lamports: account.lamports,
              data: Uint8Array.from(account.data),
              owner: account.programAddress,
              executable: account.executable,
          }
        : null;

function tokenAmountOf(account) {
    if (!account || account.owner !== TOKEN_PROGRAM || account.data.length !== 165) return null;
    const d = account.data;
    return {
        mint: b58.decode(d.subarray(0, 32)),
        owner: b58.decode(d.subarray(32, 64)),
        amount: new DataView(d.buffer, d.byteOffset, d.byteLength).getBigUint64(64, true),
    };
}

export class LocalSolana {
    static create({
        bankProgramId,
        bankAuthority = null,
        finalizeDepth = 2,
        blockhashValidSlots = 150,
        record = () => {},
    } = {}) {
        const chain = new LocalSolana();
        chain.svm = new LiteSVM()
            .withNativeMints()
            .withSigverify(false)
            .withBlockhashCheck(false)
            .withTransactionHistory(0n);
        chain.bank = BankProgram.create({ programId: bankProgramId, authority: bankAuthority });
        chain.finalizeDepth = finalizeDepth;
        chain.blockhashValidSlots = blockhashValidSlots;
        chain.record = record;
        chain.slot = 0;
        chain.blockhashes = new Map(); // blockhash -> slot it was issued in
        chain.transactions = new Map(); // signature -> landed transaction
        chain.tick();
        return chain;
    }

    // Ends the current slot n times.
    tick(n = 1) {
        for (let i = 0; i < n; i++) {
            this.slot += 1;
            this.svm.expireBlockhash();
            this.svm.warpToSlot(BigInt(this.slot));
            this.blockhashes.set(this.svm.latestBlockhash(), this.slot);
            for (const [hash, slot] of this.blockhashes) {
                if (this.slot - slot > this.blockhashValidSlots) this.blockhashes.delete(hash);
            }
        }
    }

    // Forgets every blockhash issued so far (a transaction signed with one is never accepted).
    expireBlockhashes() {
        this.blockhashes.clear();
        this.tick();
    }

    latestBlockhash() {
        const blockhash = this.svm.latestBlockhash();
        return { blockhash, lastValidBlockHeight: BigInt(this.blockhashes.get(blockhash) + this.blockhashValidSlots) };
    }

    isBlockhashValid(blockhash) {
        return this.blockhashes.has(blockhash);
    }

    commitmentOf(entry) {
        const depth = this.slot - entry.slot;
        if (depth >= this.finalizeDepth) return 'finalized';
        return depth >= 1 ? 'confirmed' : 'processed';
    }

    status(signature) {
        const entry = this.transactions.get(signature);
        if (!entry) return null;
        const level = this.commitmentOf(entry);
        return {
            slot: entry.slot,
            confirmations: level === 'finalized' ? null : this.slot - entry.slot,
            err: entry.err,
            status: entry.err === null ? { Ok: null } : { Err: entry.err },
            confirmationStatus: level,
        };
    }

    getAccount(address) {
        return plain(this.svm.getAccount(address));
    }

    setAccount(address, account) {
        this.svm.setAccount(
            account
                ? {
                      address,
                      lamports: account.lamports,
                      data: account.data,
                      programAddress: account.owner,
                      executable: account.executable,
                      space: BigInt(account.data.length),
                  }
                : {
                      address,
                      lamports: 0n,
                      data: new Uint8Array(),
                      programAddress: SYSTEM_PROGRAM,
                      executable: false,
                      space: 0n,
                  },
        );
    }

    rentExempt(length) {
        return this.svm.minimumBalanceForRentExemption(BigInt(length));
    }

    airdrop(address, lamports) {
        const pre = this.getAccount(address)?.lamports ?? 0n;
        const result = this.svm.airdrop(address, lamports);
        if (result === null || result instanceof FailedTransactionMetadata) {
            throw new RpcError(-32603, `Internal error: airdrop failed${result ? ': ' + result.toString() : ''}`);
        }
        const signature = b58.decode(result.signature());
        const entry = {
            signature,
            slot: this.slot,
            err: null,
            feePayer: null,
            signers: [],
            instructions: [],
            airdrop: true,
            transfers: [{ from: null, to: address, lamports: lamports.toString() }],
            balanceChanges: [
                { account: address, preLamports: pre.toString(), postLamports: (pre + lamports).toString() },
            ],
            tokenBalanceChanges: [],
            logs: [],
            bank: [],
        };
        this.land(entry);
        return signature;
    }

    land(entry) {
        this.transactions.set(entry.signature, entry);
        this.record({ kind: 'transaction', ...entry });
    }

    // Checks and runs a transaction. Returns its signature, or throws the RpcError a node answers
    // with. With preflight a transaction that would fail is not kept (nothing changes, no fee);
    // without it, it lands failed (the fee is paid, nothing else changes). `blockhashNotFound` and
    // `drop` are injected faults: the first refuses the send, the second accepts it and never lands it.
    submit(wire, { preflight, blockhashNotFound = false, drop = false }) {
        if (wire.length > PACKET_DATA_SIZE) {
            throw new RpcError(-32602, `transaction too large: ${wire.length} bytes (max: ${PACKET_DATA_SIZE} bytes)`);
        }
        const { signatures, messageBytes } = splitWire(wire);
        let message;
        try {
            message = messageDecoder.decode(messageBytes);
        } catch (error) {
            throw invalidTransaction(`message does not decode (${error.message})`);
        }
        this.sanitize(message, signatures, messageBytes);
        const signature = b58.decode(signatures[0]);
        const summary = this.summary(signature, message);

        const reject = (err, extra = {}) => {
            this.record({ kind: 'rejected', ...summary, err, ...extra });
            return new RpcError(-32002, `Transaction simulation failed: ${transactionErrorText(err)}`, {
                accounts: null,
                err,
                innerInstructions: null,
                logs: extra.logs ?? [],
                replacementBlockhash: null,
                returnData: null,
                unitsConsumed: extra.unitsConsumed ?? 0,
            });
        };
        if (blockhashNotFound) throw reject('BlockhashNotFound', { fault: true });
        if (this.transactions.has(signature)) {
            if (preflight) throw reject('AlreadyProcessed');
            return signature; // a duplicate is dropped
        }
        if (drop) {
            this.record({ kind: 'rejected', ...summary, err: null, fault: true, dropped: true });
            return signature; // accepted, but it never lands
        }
        if (!this.isBlockhashValid(message.lifetimeToken)) {
            if (preflight) throw reject('BlockhashNotFound');
            this.record({ kind: 'rejected', ...summary, err: 'BlockhashNotFound', dropped: true });
            return signature; // sent, but it never lands
        }

        const metas = accountMetas(message);
        const before = new Map(metas.map((m) => [m.address, this.getAccount(m.address)]));
        const restore = () => {
            for (const [address, account] of before) this.setAccount(address, account);
        };
        let outcome;
        try {
            outcome = this.execute(message, metas, { signatures, messageBytes }, restore);
        } catch (error) {
            restore(); // a fault of this node's own: leave the chain as it was
            throw error;
        }
        if (outcome.err !== null && (!landsInBlock(outcome.err) || preflight)) {
            restore();
            if (preflight) throw reject(outcome.err, { logs: outcome.logs, unitsConsumed: outcome.unitsConsumed });
            this.record({ kind: 'rejected', ...summary, err: outcome.err, logs: outcome.logs, dropped: true });
            return signature;
        }
        const entry = {
            ...summary,
            slot: this.slot,
            err: outcome.err,
            logs: outcome.logs,
            unitsConsumed: outcome.unitsConsumed,
            bank: outcome.bank,
        };
        Object.assign(entry, this.changes(metas, before));
        this.land(entry);
        return signature;
    }

    sanitize(message, signatures, messageBytes) {
        const h = message.header;
        const n = message.staticAccounts.length;
        if (message.addressTableLookups?.length)
            throw invalidTransaction('address lookup tables are not supported by this node');
        if (
            signatures.length !== h.numSignerAccounts ||
            h.numSignerAccounts === 0 ||
            n < h.numSignerAccounts ||
            h.numReadonlySignerAccounts >= h.numSignerAccounts ||
            n - h.numSignerAccounts < h.numReadonlyNonSignerAccounts ||
            new Set(message.staticAccounts).size !== n ||
            message.instructions.some(
                (ix) =>
                    ix.programAddressIndex === 0 ||
                    ix.programAddressIndex >= n ||
                    (ix.accountIndices ?? []).some((a) => a >= n),
            )
        ) {
            throw invalidTransaction('Transaction failed to sanitize accounts offsets correctly');
        }
        for (let i = 0; i < signatures.length; i++) {
            let ok = false;
            try {
                ok = ed25519.verify(signatures[i], messageBytes, b58bytes.encode(message.staticAccounts[i]));
            } catch {
                ok = false;
            }
            if (!ok) throw new RpcError(-32003, 'Transaction signature verification failure');
        }
    }

    summary(signature, message) {
        const instructions = message.instructions.map((ix) => ({
            programId: message.staticAccounts[ix.programAddressIndex],
            accounts: (ix.accountIndices ?? []).map((i) => message.staticAccounts[i]),
            data: Buffer.from(ix.data ?? []).toString('base64'),
        }));
        const transfers = [];
        for (const ix of instructions) {
            const d = Buffer.from(ix.data, 'base64');
            if (
                ix.programId === SYSTEM_PROGRAM &&
                d.length === 12 &&
                d.readUInt32LE(0) === 2 &&
                ix.accounts.length >= 2
            ) {
                transfers.push({ from: ix.accounts[0], to: ix.accounts[1], lamports: d.readBigUInt64LE(4).toString() });
            }
        }
        return {
            signature,
            feePayer: message.staticAccounts[0],
            signers: message.staticAccounts.slice(0, message.header.numSignerAccounts),
            recentBlockhash: message.lifetimeToken,
            fee: messageFee(message).toString(),
            instructions,
            transfers,
        };
    }

    changes(metas, before) {
        const balanceChanges = [];
        const tokenBalanceChanges = [];
        for (const { address } of metas) {
            const pre = before.get(address);
            const post = this.getAccount(address);
            balanceChanges.push({
                account: address,
                preLamports: (pre?.lamports ?? 0n).toString(),
                postLamports: (post?.lamports ?? 0n).toString(),
            });
            const preToken = tokenAmountOf(pre);
            const postToken = tokenAmountOf(post);
            const token = postToken ?? preToken;
            if (token) {
                tokenBalanceChanges.push({
                    account: address,
                    mint: token.mint,
                    owner: token.owner,
                    pre: (preToken?.amount ?? 0n).toString(),
                    post: (postToken?.amount ?? 0n).toString(),
                });
            }
        }
        return { balanceChanges, tokenBalanceChanges };
    }

    // Runs the instructions; returns {err, logs, unitsConsumed, bank}. Leaves the accounts as the
    // run left them (the caller restores them on failure).
    execute(message, metas, wire, restore) {
        const bankId = this.bank.programId;
        const isBank = (ix) => message.staticAccounts[ix.programAddressIndex] === bankId;
        if (!message.instructions.some(isBank)) {
            const result = this.svm.sendTransaction({
                messageBytes: wire.messageBytes,
                signatures: this.signatureMap(message, wire),
            });
            return this.liteSvmOutcome(result, 0);
        }

        // Fee first, as the runtime charges it before running anything.
        const fee = messageFee(message);
        const payer = this.getAccount(metas[0].address);
        if (!payer) return { err: 'AccountNotFound', logs: [], unitsConsumed: 0n, bank: [] };
        if (payer.owner !== SYSTEM_PROGRAM || payer.data.length !== 0)
            return { err: 'InvalidAccountForFee', logs: [], unitsConsumed: 0n, bank: [] };
        if (payer.lamports < fee) return { err: 'InsufficientFundsForFee', logs: [], unitsConsumed: 0n, bank: [] };

        const logs = [];
        const bank = [];
        let units = 0n;
        const failed = (err) => {
            // A failed transaction still pays its fee; nothing else it did stays.
            restore();
            const p = this.getAccount(metas[0].address);
            this.setAccount(metas[0].address, { ...p, lamports: p.lamports - fee });
            return { err, logs, unitsConsumed: units, bank };
        };
        this.setAccount(metas[0].address, { ...payer, lamports: payer.lamports - fee });

        const writable = new Set(metas.filter((m) => m.writable).map((m) => m.address));
        const env = {
            slot: this.slot,
            getAccount: (address) => this.getAccount(address),
            setAccount: (address, account) => {
                if (!writable.has(address))
                    throw new BankFailure('ReadonlyDataModified', [`Program log: ${address} is read-only`]);
                this.setAccount(address, account);
            },
            rentExempt: (length) => this.rentExempt(length),
        };
        const segments = [];
        message.instructions.forEach((ix, index) => {
            const bankIx = isBank(ix);
            const last = segments.at(-1);
            if (!bankIx && last && !last.bank) last.instructions.push(ix);
            else segments.push({ bank: bankIx, start: index, instructions: [ix] });
        });
        for (const segment of segments) {
            if (!segment.bank) {
                const part = { ...message, instructions: segment.instructions };
                const partBytes = messageEncoder.encode(part);
                const result = this.svm.sendTransaction({
                    messageBytes: partBytes,
                    signatures: this.signatureMap(message, wire),
                });
                const outcome = this.liteSvmOutcome(result, segment.start);
                logs.push(...outcome.logs);
                units += outcome.unitsConsumed;
                if (outcome.err !== null) return failed(outcome.err);
                // The piece paid a fee of its own; the transaction's fee was taken above.
                const p = this.getAccount(metas[0].address);
                this.setAccount(metas[0].address, { ...p, lamports: p.lamports + messageFee(part) });
                continue;
            }
            const ix = segment.instructions[0];
            const accounts = (ix.accountIndices ?? []).map((i) => metas[i]);
            try {
                const done = this.bank.execute(
                    { index: segment.start, accounts, data: ix.data ?? new Uint8Array() },
                    env,
                );
                logs.push(...done.logs);
                bank.push({ index: segment.start, ...done.decoded });
                units += 5000n;
            } catch (error) {
                if (!(error instanceof BankFailure)) throw error;
                logs.push(...error.logs);
                return failed(instructionError(segment.start, error.err));
            }
        }
        return { err: null, logs, unitsConsumed: units, bank };
    }

    signatureMap(message, wire) {
        return Object.fromEntries(wire.signatures.map((s, i) => [message.staticAccounts[i], s]));
    }

    liteSvmOutcome(result, shift) {
        if (result instanceof FailedTransactionMetadata) {
            const meta = result.meta();
            return {
                err: liteSvmErrorJson(result.err(), shift),
                logs: meta.logs(),
                unitsConsumed: meta.computeUnitsConsumed(),
                bank: [],
            };
        }
        return { err: null, logs: result.logs(), unitsConsumed: result.computeUnitsConsumed(), bank: [] };
    }
}
