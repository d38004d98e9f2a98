#!/usr/bin/env node
// The local Zelora stand-in node. Run: node tests/localnet/zelora-node/main.mjs --port 0 \
//   --minter-authority <base58> --solana-url http://127.0.0.1:PORT/ [--record path] [faults...]
// Prints {"listening":"http://127.0.0.1:PORT/","port":PORT} on stdout once it serves; see README.md.
import { closeOnSignals, countFlag, faultsFromFlags, readNodeFlags, startRpcServer } from '../lib/rpc-server.mjs';
import { schemeProblem } from '../lib/http-request.mjs';
import { redactUrl } from '../lib/url.mjs';
import { DEFAULT_BANK_PROGRAM } from './keys.mjs';
import { CROSS_CHAIN_STATUSES, createZeloraNode, zeloraFaults } from './node.mjs';
import { b58fixed } from './wire.mjs';

const USAGE = `usage: main.mjs [--port N] [--host ADDRESS] [--record PATH] [--minter-authority KEY] [--solana-url URL]
  [--bank-program-id KEY] [--epoch N] [--epoch-secs S] [--slot-ms MS] [--blockhash-valid-slots N]
  [--validators N] [--validator-seed TEXT] [--fund KEY=LAMPORTS]... [--airdrop-max-lamports N]
  [--confirm-wait-ms MS] [--rate-limit N [--retry-after S]] [--blockhash-not-found N] [--unhealthy]
  [--delay-ms N] [--fail-account-reads N] [--cross-chain-status S] [--signatures-after N]
  [--exit-with-stdin]`;

function key(text, flag) {
  try {
    b58fixed(text, 32, flag);
    return text;
  } catch {
    return fail(`--${flag} takes a base58 key, not "${text}"`);
  }
}

const { values, fail } = readNodeFlags(
  'zelora-node',
  {
    'minter-authority': { type: 'string' },
    'solana-url': { type: 'string' },
    'bank-program-id': { type: 'string', default: DEFAULT_BANK_PROGRAM },
    epoch: { type: 'string' },
    'epoch-secs': { type: 'string' },
    'slot-ms': { type: 'string' },
    'blockhash-valid-slots': { type: 'string' },
    validators: { type: 'string' },
    'validator-seed': { type: 'string', default: 'zelora-localnet' },
    fund: { type: 'string', multiple: true, default: [] },
    'airdrop-max-lamports': { type: 'string' },
    'confirm-wait-ms': { type: 'string' },
    'cross-chain-status': { type: 'string' },
    'signatures-after': { type: 'string' },
    help: { type: 'boolean' },
  },
  USAGE,
);
if (values.help) {
  process.stdout.write(`${USAGE}\n`);
  process.exit(0);
}

try {
  const status = values['cross-chain-status'] ?? null;
  if (status !== null && !CROSS_CHAIN_STATUSES.includes(status))
    fail(`--cross-chain-status takes one of ${CROSS_CHAIN_STATUSES.join(', ')}`);
  const slotMs = countFlag(values, 'slot-ms', 400);
  const fund = values.fund.map((entry) => {
    const m = /^([^=]+)=([0-9]+)$/.exec(entry);
    if (!m) fail(`--fund takes KEY=LAMPORTS, not "${entry}"`);
    return { key: key(m[1], 'fund'), lamports: BigInt(m[2]) };
  });
  // A Solana URL every deposit check would refuse, as velkor refuses it.
  const solanaUrl = values['solana-url'] ?? null;
  const urlProblem = solanaUrl === null ? null : schemeProblem(solanaUrl);
  if (urlProblem !== null) fail(`--solana-url ${redactUrl(solanaUrl)}: ${urlProblem}`);
  if (!values['minter-authority'])
    process.stderr.write(
      'zelora-node: no --minter-authority: whitelisting, mint maps and chain configuration will be refused\n',
    );
  const node = createZeloraNode({
    port: countFlag(values, 'port'),
    slotMs,
    epochSecs: countFlag(values, 'epoch-secs'),
    epoch: countFlag(values, 'epoch'),
    blockhashValidSlots: countFlag(values, 'blockhash-valid-slots', 150),
    validators: countFlag(values, 'validators', 4),
    validatorSeed: values['validator-seed'],
    bankProgram: key(values['bank-program-id'], 'bank-program-id'),
    minterAuthority: values['minter-authority'] ? key(values['minter-authority'], 'minter-authority') : null,
    solanaUrl,
    airdropMaxLamports: values['airdrop-max-lamports'] ? BigInt(countFlag(values, 'airdrop-max-lamports')) : undefined,
    confirmWaitMs: countFlag(values, 'confirm-wait-ms', 5000),
    fund,
    faults: zeloraFaults(faultsFromFlags(values), {
      crossChainStatus: status,
      signaturesAfterQueries: countFlag(values, 'signatures-after'),
    }),
  });
  const server = await startRpcServer({
    port: countFlag(values, 'port'),
    host: values.host,
    record: values.record,
    methods: node.methods,
    faults: node.faults,
    onControl: node.onControl,
  });
  closeOnSignals(() => server.close(), { stdin: values['exit-with-stdin'] });
} catch (error) {
  fail(error.message);
}
