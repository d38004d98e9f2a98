// Known answers for legacy messages and signed transactions, written to tests/data/transaction.json.
//
// Run from tests/: node generators/transaction.mjs > data/transaction.json
//
// Every key pair comes from a fixed seed (SHA-256 of a label), the blockhash from a fixed label. For
// each case the script gives the instructions and signers it used, the compiled key list and header,
// the message bytes, the Ed25519 signatures over them (slot order), Solana's wire form and Zelora's.
//
// Who computes what:
// - key ordering: done here by the rule of the chain (merge each key's flags, groups writable
//   signers / read-only signers / writable non-signers / read-only non-signers, each group sorted by
//   raw key bytes, the fee payer in front). @solana/kit sorts inside a group by address *text*, which
//   is not byte order, so its compiler is used as a check only where the two must agree: the whole
//   message of the transfer, and the header and group membership of every case;
// - message bytes: @solana/kit's compiled-message encoder;
// - signatures: @noble/curves ed25519, checked against @solana/kit's signTransaction (WebCrypto);
// - Solana wire form: @solana/kit's transaction encoder;
// - Zelora wire form: the same with each signature written as a typed signature: compact-u16 length
//   65, type byte 0, the 64 signature bytes.
import { createHash } from 'node:crypto';
import { ed25519 } from '@noble/curves/ed25519.js';
import * as kit from '@solana/kit';

const b58 = kit.getBase58Decoder();
const addressEncoder = kit.getAddressEncoder();
const hex = (bytes) => Buffer.from(bytes).toString('hex');
const sha256 = (text) => new Uint8Array(createHash('sha256').update(text).digest());
const keyBytes = (address) => new Uint8Array(addressEncoder.encode(address));

function keypair(label) {
    const seed = sha256(`velkor ledger-tx seed ${label}`);
    return { seed, address: b58.decode(ed25519.getPublicKey(seed)) };
}
const address = (label) => b58.decode(sha256(`velkor ledger-tx address ${label}`));
const systemProgram = b58.decode(new Uint8Array(32));
const blockhash = b58.decode(sha256('velkor ledger-tx blockhash'));

function transferData(lamports) {
    const data = new Uint8Array(12);
    const view = new DataView(data.buffer);
    view.setUint32(0, 2, true);
    view.setBigUint64(4, lamports, true);
    return data;
}

const meta = (addr, isSigner, isWritable) => ({ pubkey: addr, is_signer: isSigner, is_writable: isWritable });

function compile(instructions, payer) {
    const flags = new Map();
    const entry = (addr) => {
        if (!flags.has(addr)) flags.set(addr, { signer: false, writable: false });
        return flags.get(addr);
    };
    for (const ix of instructions) {
        entry(ix.program);
        for (const account of ix.accounts) {
            const f = entry(account.pubkey);
            f.signer ||= account.is_signer;
            f.writable ||= account.is_writable;
        }
    }
    flags.delete(payer);
    const byBytes = (a, b) => Buffer.compare(Buffer.from(keyBytes(a)), Buffer.from(keyBytes(b)));
    const group = (signer, writable) =>
        [...flags.entries()]
            .filter(([, f]) => f.signer === signer && f.writable === writable)
            .map(([addr]) => addr)
            .sort(byBytes);
    const groups = [[payer, ...group(true, true)], group(true, false), group(false, true), group(false, false)];
    const keys = groups.flat();
    const header = [groups[0].length + groups[1].length, groups[1].length, groups[3].length];
    const compiled = {
        version: 'legacy',
        header: {
            numSignerAccounts: header[0],
            numReadonlySignerAccounts: header[1],
            numReadonlyNonSignerAccounts: header[2],
        },
        staticAccounts: keys,
        lifetimeToken: blockhash,
        instructions: instructions.map((ix) => ({
            programAddressIndex: keys.indexOf(ix.program),
            accountIndices: ix.accounts.map((a) => keys.indexOf(a.pubkey)),
            data: ix.data,
        })),
    };
    return { keys, groups, header, compiled };
}

const roleOf = (account) =>
    account.is_signer
        ? account.is_writable
            ? kit.AccountRole.WRITABLE_SIGNER
            : kit.AccountRole.READONLY_SIGNER
        : account.is_writable
          ? kit.AccountRole.WRITABLE
          : kit.AccountRole.READONLY;

function kitCompile(instructions, payer) {
    let message = kit.createTransactionMessage({ version: 'legacy' });
    message = kit.setTransactionMessageFeePayer(payer, message);
    message = kit.setTransactionMessageLifetimeUsingBlockhash({ blockhash, lastValidBlockHeight: 0n }, message);
    message = kit.appendTransactionMessageInstructions(
        instructions.map((ix) => ({
            programAddress: ix.program,
            accounts: ix.accounts.map((a) => ({ address: a.pubkey, role: roleOf(a) })),
            data: ix.data,
        })),
        message,
    );
    return kit.compileTransactionMessage(message);
}

function check(condition, what) {
    if (!condition) throw new Error(`check failed: ${what}`);
}

// kitCheck: 'message' (kit's whole compiled message must agree), 'groups' (header and group membership
// only), or 'none' (kit refuses the message: it will not compile a program that is also writable).
async function buildCase(name, instructions, payer, signers, kitCheck) {
    const { keys, groups, header, compiled } = compile(instructions, payer);
    const messageBytes = new Uint8Array(kit.getCompiledTransactionMessageEncoder().encode(compiled));
    if (kitCheck !== 'none') checkWithKit(name, instructions, payer, groups, header, messageBytes, kitCheck);
    const { signatures, solanaWire, zeloraWire } = await signAndEncode(name, keys, header, messageBytes, signers);
    return {
        name,
        payer,
        blockhash,
        signers: signers.map((s) => ({ seed: hex(s.seed), pubkey: s.address })),
        instructions: instructions.map((ix) => ({ program_id: ix.program, accounts: ix.accounts, data: hex(ix.data) })),
        account_keys: keys,
        header,
        message: hex(messageBytes),
        signatures: signatures.map(hex),
        solana_wire: hex(solanaWire),
        zelora_wire: zeloraWire,
    };
}

function checkWithKit(name, instructions, payer, groups, header, messageBytes, kitCheck) {
    const fromKit = kitCompile(instructions, payer);
    const kitHeader = fromKit.header;
    check(
        kitHeader.numSignerAccounts === header[0] &&
            kitHeader.numReadonlySignerAccounts === header[1] &&
            kitHeader.numReadonlyNonSignerAccounts === header[2],
        `${name}: header agrees with @solana/kit`,
    );
    let offset = 0;
    for (const g of groups) {
        const kitGroup = fromKit.staticAccounts.slice(offset, offset + g.length);
        check(JSON.stringify([...kitGroup].sort()) === JSON.stringify([...g].sort()), `${name}: group members`);
        offset += g.length;
    }
    if (kitCheck === 'message') {
        const kitBytes = kit.getCompiledTransactionMessageEncoder().encode(fromKit);
        check(hex(kitBytes) === hex(messageBytes), `${name}: message bytes agree with @solana/kit`);
    }
}

async function signAndEncode(name, keys, header, messageBytes, signers) {
    const slotSigners = keys.slice(0, header[0]);
    const bySlot = slotSigners.map((key) => signers.find((s) => s.address === key));
    check(bySlot.every(Boolean), `${name}: every signer slot has a key pair`);
    const signatures = bySlot.map((s) => ed25519.sign(messageBytes, s.seed));

    const unsigned = { messageBytes, signatures: Object.fromEntries(slotSigners.map((k) => [k, null])) };
    const cryptoKeys = await Promise.all(signers.map((s) => kit.createKeyPairFromPrivateKeyBytes(s.seed)));
    const signedByKit = await kit.signTransaction(cryptoKeys, unsigned);
    slotSigners.forEach((key, i) =>
        check(hex(signedByKit.signatures[key]) === hex(signatures[i]), `${name}: signature ${i} agrees with WebCrypto`),
    );

    const solanaWire = new Uint8Array(kit.getTransactionEncoder().encode(signedByKit));
    const count = kit.getShortU16Encoder().encode(signatures.length);
    check(
        hex(solanaWire) === hex(count) + signatures.map(hex).join('') + hex(messageBytes),
        `${name}: Solana wire form is count, signatures, message`,
    );
    const typedLength = kit.getShortU16Encoder().encode(65);
    const zeloraWire =
        hex(count) + signatures.map((s) => hex(typedLength) + '00' + hex(s)).join('') + hex(messageBytes);

    return { signatures, solanaWire, zeloraWire };
}

const cases = [];

{
    const from = keypair('transfer payer');
    const to = address('transfer recipient');
    const instructions = [
        {
            program: systemProgram,
            accounts: [meta(from.address, true, true), meta(to, false, true)],
            data: transferData(1_000_000n),
        },
    ];
    cases.push(await buildCase('transfer', instructions, from.address, [from], 'message'));
}

{
    // Four signers; the payer is the one whose key sorts last, so putting it first is the rule's doing.
    const signers = ['a', 'b', 'c', 'd'].map((l) => keypair(`multi signer ${l}`));
    signers.sort((x, y) => Buffer.compare(Buffer.from(keyBytes(x.address)), Buffer.from(keyBytes(y.address))));
    const [s1, s2, s3, payer] = signers;
    const recipient = address('multi recipient');
    const shared = address('multi shared');
    const readOnly = address('multi read-only');
    const readOnly2 = address('multi read-only 2');
    const programX = address('multi program x');
    const programY = address('multi program y');
    const programZ = address('multi program z');
    const longData = Uint8Array.from({ length: 300 }, (_, i) => i & 0xff);
    const instructions = [
        {
            program: systemProgram,
            accounts: [meta(payer.address, true, true), meta(recipient, false, true)],
            data: transferData(42n),
        },
        {
            // read-only references first, strengthened later; the payer also listed as a plain account;
            // one key twice in the same instruction
            program: programY,
            accounts: [
                meta(s2.address, true, false),
                meta(shared, false, false),
                meta(readOnly, false, false),
                meta(payer.address, false, false),
                meta(shared, false, false),
            ],
            data: Uint8Array.from([1, 2, 3]),
        },
        {
            program: programX,
            accounts: [
                meta(s1.address, true, true),
                meta(s3.address, true, false),
                meta(shared, false, true),
                meta(readOnly2, false, false),
            ],
            data: new Uint8Array(0),
        },
        {
            program: programY,
            accounts: [meta(s3.address, false, true), meta(readOnly, false, false)],
            data: longData,
        },
        { program: programZ, accounts: [], data: new Uint8Array(0) },
    ];
    // Signers handed over in an order unlike their slots.
    cases.push(await buildCase('multi', instructions, payer.address, [s3, payer, s1, s2], 'groups'));
}

{
    // A program that another instruction passes as a writable account is a writable non-signer;
    // @solana/kit refuses to compile this, so only the rule above orders it.
    const payer = keypair('program-account payer');
    const program = address('program-account program');
    const other = address('program-account other');
    const instructions = [
        { program, accounts: [meta(payer.address, true, true)], data: Uint8Array.from([7]) },
        { program: other, accounts: [meta(program, false, true)], data: new Uint8Array(0) },
    ];
    cases.push(await buildCase('program_as_account', instructions, payer.address, [payer], 'none'));
}

process.stdout.write(
    JSON.stringify(
        {
            generator: 'tests/generators/transaction.mjs',
            libraries: '@solana/kit 8.6.0, @noble/curves ed25519',
            cases,
        },
        null,
        2,
    ) + '\n',
);
