// The local Solana node's JSON-RPC methods over the chain of chain.mjs, and its start-up.
import { getBase58Decoder, getBase58Encoder } from '@solana/kit';
import { RpcError, defaultFaults, invalidParams, startRpcServer, takeFault } from '../lib/rpc-server.mjs';
import { accountJson, readAccountConfig } from '../lib/account-json.mjs';
import { DEFAULT_BANK_PROGRAM, TOKEN_PROGRAM } from './bank.mjs';
import { LocalSolana } from './chain.mjs';

const API_VERSION = '2.2.0';
const MAX_SIGNATURES = 256;
const b58 = getBase58Decoder();
const b58bytes = getBase58Encoder();

const COMMITMENTS = ['processed', 'confirmed', 'finalized'];

function config(params, index) {
    const c = params[index];
    if (c === undefined || c === null) return {};
    if (typeof c !== 'object' || Array.isArray(c))
        throw invalidParams(`parameter ${index} must be a configuration object`);
    if (c.commitment !== undefined && !COMMITMENTS.includes(c.commitment)) {
        throw invalidParams(
            `unknown variant \`${c.commitment}\`, expected one of \`processed\`, \`confirmed\`, \`finalized\``,
        );
    }
    return c;
}

function paramList(params, min, max) {
    if (!Array.isArray(params)) throw invalidParams('expected an array of parameters');
    if (params.length < min || params.length > max)
        throw invalidParams(`expected ${min === max ? min : `${min} to ${max}`} parameters, got ${params.length}`);
    return params;
}

// The text of a base58 parameter of `size` bytes; `what` names it when it is not a string.
function base58Param(text, size, what) {
    if (typeof text !== 'string') throw new RpcError(-32602, `Invalid param: expected a base58 ${what}`);
    let bytes;
    try {
        bytes = b58bytes.encode(text);
    } catch {
        throw new RpcError(-32602, 'Invalid param: Invalid');
    }
    if (bytes.length !== size) throw new RpcError(-32602, 'Invalid param: WrongSize');
    return text;
}
const pubkey = (text) => base58Param(text, 32, 'public key');
const signatureText = (text) => base58Param(text, 64, 'signature');

function decodeWire(text, encoding) {
    if (typeof text !== 'string') throw invalidParams('expected the transaction as a string');
    if (encoding === 'base64') {
        if (text.length % 4 !== 0 || !/^[A-Za-z0-9+/]*={0,2}$/.test(text))
            throw new RpcError(-32602, 'invalid base64 encoding: InvalidByte');
        return new Uint8Array(Buffer.from(text, 'base64'));
    }
    try {
        return new Uint8Array(b58bytes.encode(text));
    } catch {
        throw new RpcError(-32602, 'invalid base58 encoding: InvalidCharacter');
    }
}

// Decimal text of amount / 10^decimals without trailing zeros ("1.5", "0", "12").
function uiAmountString(amount, decimals) {
    const digits = amount.toString().padStart(decimals + 1, '0');
    const whole = digits.slice(0, digits.length - decimals);
    const fraction = digits.slice(digits.length - decimals).replace(/0+$/, '');
    return fraction ? `${whole}.${fraction}` : whole;
}

function methods(chain, options, held) {
    const context = () => ({ slot: chain.slot, apiVersion: API_VERSION });
    const withContext = (value) => ({ context: context(), value });
    return {
        getHealth: async (_params, { faults }) => {
            if (!faults.healthy) throw new RpcError(-32005, 'Node is unhealthy', { numSlotsBehind: null });
            return 'ok';
        },
        getVersion: async () => ({ 'solana-core': API_VERSION, 'feature-set': 0 }),
        getSlot: async () => chain.slot,
        getBlockHeight: async () => chain.slot,
        getMinimumBalanceForRentExemption: async (params) => {
            const [length] = paramList(params, 1, 2);
            if (!Number.isSafeInteger(length) || length < 0) throw invalidParams('expected a data length');
            return chain.rentExempt(length);
        },
        getBalance: async (params) => {
            paramList(params, 1, 2);
            config(params, 1);
            return withContext(chain.getAccount(pubkey(params[0]))?.lamports ?? 0n);
        },
        getLatestBlockhash: async (params) => {
            paramList(params, 0, 1);
            config(params, 0);
            return withContext(chain.latestBlockhash());
        },
        isBlockhashValid: async (params) => {
            paramList(params, 1, 2);
            config(params, 1);
            if (typeof params[0] !== 'string') throw invalidParams('expected a base58 blockhash');
            return withContext(chain.isBlockhashValid(params[0]));
        },
        sendTransaction: async (params, { faults }) => {
            paramList(params, 1, 2);
            const c = config(params, 1);
            if (c.preflightCommitment !== undefined && !COMMITMENTS.includes(c.preflightCommitment)) {
                throw invalidParams(`unknown preflightCommitment \`${c.preflightCommitment}\``);
            }
            const encoding = c.encoding ?? 'base58';
            if (encoding !== 'base58' && encoding !== 'base64') {
                throw invalidParams(`unsupported encoding: ${encoding}. Supported encodings: base58, base64`);
            }
            if (c.skipPreflight !== undefined && typeof c.skipPreflight !== 'boolean')
                throw invalidParams('skipPreflight must be true or false');
            const wire = decodeWire(params[0], encoding);
            const blockhashNotFound = takeFault(faults, 'blockhashNotFound');
            return chain.submit(wire, {
                preflight: !c.skipPreflight,
                blockhashNotFound,
                drop: !blockhashNotFound && takeFault(faults, 'dropTransactions'),
            });
        },
        getSignatureStatuses: async (params) => {
            paramList(params, 1, 2);
            config(params, 1);
            const list = params[0];
            if (!Array.isArray(list)) throw invalidParams('expected an array of signatures');
            if (list.length > MAX_SIGNATURES) throw invalidParams(`Too many inputs provided; max ${MAX_SIGNATURES}`);
            const value = list.map((s) => chain.status(signatureText(s)));
            const reply = withContext(value);
            if (!held.confirmations) chain.tick(); // the slot ends with every status query
            return reply;
        },
        getAccountInfo: async (params, { faults }) => {
            paramList(params, 1, 2);
            const c = config(params, 1);
            const address = pubkey(params[0]);
            const read = readAccountConfig(c);
            if (takeFault(faults, 'failAccountReads'))
                throw new RpcError(-32603, 'Internal error: account read failed');
            const account = chain.getAccount(address);
            return withContext(account ? accountJson(account, read, (bytes) => b58.decode(bytes)) : null);
        },
        getTokenAccountBalance: async (params) => {
            paramList(params, 1, 2);
            config(params, 1);
            const account = chain.getAccount(pubkey(params[0]));
            if (!account) throw new RpcError(-32602, 'Invalid param: could not find account');
            if (account.owner !== TOKEN_PROGRAM || account.data.length !== 165)
                throw new RpcError(-32602, 'Invalid param: not a Token account');
            const d = Buffer.from(account.data);
            const mint = chain.getAccount(b58.decode(d.subarray(0, 32)));
            if (!mint || mint.owner !== TOKEN_PROGRAM || mint.data.length < 82)
                throw new RpcError(-32602, 'Invalid param: could not find mint');
            const decimals = mint.data[44];
            const amount = d.readBigUInt64LE(64);
            const text = uiAmountString(amount, decimals);
            return withContext({ amount: amount.toString(), decimals, uiAmount: Number(text), uiAmountString: text });
        },
        requestAirdrop: async (params) => {
            paramList(params, 2, 3);
            config(params, 2);
            const address = pubkey(params[0]);
            const lamports =
                typeof params[1] === 'bigint' ? params[1] : Number.isSafeInteger(params[1]) ? BigInt(params[1]) : -1n;
            if (lamports <= 0n || lamports > 0xffffffffffffffffn) throw invalidParams('expected a lamport amount');
            if (lamports > options.airdropLimit) {
                throw new RpcError(
                    -32600,
                    `airdrop request of ${lamports} lamports is above this node's limit of ${options.airdropLimit}`,
                );
            }
            return chain.airdrop(address, lamports);
        },
        localnetGetTransaction: async (params) => {
            paramList(params, 1, 1);
            const entry = chain.transactions.get(signatureText(params[0]));
            if (!entry) return null;
            return { ...entry, confirmationStatus: chain.commitmentOf(entry) };
        },
    };
}

function isCount(v) {
    return Number.isSafeInteger(v) && v >= 0;
}

// Starts the node. Options: port, host, record, bankProgramId, bankAuthority, slotMs (0 = slots end only
// on status queries and /control ticks), finalizeDepth, blockhashValidSlots, airdropLimit, faults,
// printListening. Returns {url, port, chain, server, close()}.
export async function startSolanaNode(options = {}) {
    const settings = {
        port: 0,
        host: '127.0.0.1',
        bankProgramId: DEFAULT_BANK_PROGRAM,
        bankAuthority: null,
        slotMs: 0,
        finalizeDepth: 2,
        blockhashValidSlots: 150,
        airdropLimit: 1_000_000_000_000_000n,
        printListening: false,
        ...options,
    };
    let server;
    const chain = LocalSolana.create({
        bankProgramId: settings.bankProgramId,
        bankAuthority: settings.bankAuthority,
        finalizeDepth: settings.finalizeDepth,
        blockhashValidSlots: settings.blockhashValidSlots,
        record: (entry) => server.record(entry),
    });
    const faults = { ...defaultFaults(), dropTransactions: 0, ...settings.faults };
    // While confirmations are held, only /control ticks end a slot: what landed stays "processed".
    const held = { confirmations: false };
    server = await startRpcServer({
        port: settings.port,
        host: settings.host,
        record: settings.record,
        methods: methods(chain, settings, held),
        faults,
        printListening: settings.printListening,
        onControl: (body) => {
            for (const [name, v] of Object.entries(body)) {
                if (name === 'tick' && isCount(v)) chain.tick(v);
                else if (name === 'expireBlockhashes' && v === true) chain.expireBlockhashes();
                else if (name === 'dropTransactions' && isCount(v)) faults.dropTransactions = v;
                else if (name === 'holdConfirmations' && typeof v === 'boolean') held.confirmations = v;
                else throw new Error(`unknown control member or value: ${name}`);
            }
        },
    });
    const timer = settings.slotMs > 0 ? setInterval(() => held.confirmations || chain.tick(), settings.slotMs) : null;
    return {
        url: server.url,
        port: server.port,
        chain,
        server,
        close: async () => {
            if (timer) clearInterval(timer);
            await server.close();
        },
    };
}
