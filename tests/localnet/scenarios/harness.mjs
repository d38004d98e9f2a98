// Runs the real velkor binary against the two local stand-in nodes and reads back what the nodes
// received. A scenario starts both nodes on free ports of 127.0.0.1 with a record file each, makes
// a fresh run folder (key-pair files mode 0600, a .env with the minter authority), funds the Solana
// payer, runs velkor there until it ends, and checks the records. No run or scenario has a time
// limit of its own: CTest's TIMEOUT is the one guard against a hang.
//
//   const net = await startLocalnet({ zelora: ['--epoch', '5'] });
//   const run = await net.velkor(['--monitor-only', '--max-cycles', '1']);
//   const sent = await net.solana.transactions();
//   await net.stop();
//
// VELKOR_BIN names the velkor executable (CTest sets it). VELKOR_KEEP_RUNS=1 keeps every run
// folder; a folder is always kept when its scenario fails, and its path is printed.
import { spawn } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import * as kit from '@solana/kit';

const LOCALNET = new URL('..', import.meta.url).pathname;
const KEYGEN = join(LOCALNET, 'tools', 'keygen.mjs');

export const BANK = 'A7QUhmahHkSqQxEA7vDxaBYJVxjpZsj3dvRMyjbyt3s9';
export const IMPLEMENTATION = 'D3EqEzz9tJXqo7QV3b22LAUh4pk5tdsy8PcNQpKjr6sL';
export const WSOL = 'So11111111111111111111111111111111111111112';
export const USDC = 'EPjFWdd5AufqSSqeM2qN1xzybapC8G4wEGGkZwyTDt1v';
export const SYSTEM = '11111111111111111111111111111111';
export const SPL_TOKEN = 'TokenkegQfeZyiNwAJbNbGKPFXCWuBvf9Ss623VQ5DA';
export const SOLANA_ATA = 'ATokenGPvbdGVxr1b2hvZbsiqW5xWH25efTNsLJA8knL';
export const COMPUTE_BUDGET = 'ComputeBudget111111111111111111111111111111';
export const DEPOSIT_ADDRESSES = 'daddaSkJHzai1p6u77S8gZQVaLnYgZzdA81LKxr2tPP';
export const MINTER = 'MJ2goi336Vk8h4ppo4y5zqZA5d5mYC5u8chmuq15ZQY';
export const BRIDGE = 'brhPfKExpnYDHroomHrk7PNJ4UXJx9SYohCCtd6r8N1';
const ZELORA_TOKEN = 'Tokenis9xgQh7yMRbNBnV6uFq7LANbuZJwebxWBWixf';

//! Lamports the Solana payer gets before a run: deposits, the vault's liquidity and fees.
const SOLANA_PAYER_LAMPORTS = 50_000_000_000n;
//! Lamports the Zelora faucet holds when a scenario asks for one.
const FAUCET_LAMPORTS = 1_000_000_000_000n;

const ANSI = /\x1b\[[0-9;]*m/g;
const LOG_LINE = /^(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z) ([ A-Z]{5})(?: (.*))?$/;

//! One line of velkor's standard output: {time, level, message}, or {raw} when it is no log line.
function parseLine(text) {
  const line = text.replace(ANSI, '');
  const m = LOG_LINE.exec(line);
  if (!m) return { raw: line };
  return { time: m[1], level: m[2].trim(), message: m[3] ?? '' };
}

//! Program-derived address computed with @solana/kit (independent of velkor and of the nodes).
export async function pda(program, seeds) {
  const enc = new TextEncoder();
  const bytes = seeds.map((s) => (typeof s === 'string' ? enc.encode(s) : s));
  const [address] = await kit.getProgramDerivedAddress({ programAddress: program, seeds: bytes });
  return address;
}
export const keyBytes = (k) => kit.getAddressEncoder().encode(k);
export const u32le = (v) => {
  const b = new Uint8Array(4);
  new DataView(b.buffer).setUint32(0, v, true);
  return b;
};
//! The Solana deposit address of a Zelora user: PDA(bank, "deposit", user).
export const depositAddressOf = (user) => pda(BANK, ['deposit', keyBytes(user)]);
//! A Solana associated token account (SPL Token).
export const solanaAta = (wallet, mint) => pda(SOLANA_ATA, [keyBytes(wallet), keyBytes(SPL_TOKEN), keyBytes(mint)]);
//! A Zelora associated token account (Zelora token program).
export const zeloraAta = (wallet, mint) => pda(SOLANA_ATA, [keyBytes(wallet), keyBytes(ZELORA_TOKEN), keyBytes(mint)]);
//! The Zelora mint of a Solana token: PDA(minter, "mint", 900, sha256(mint text)).
export function zeloraMintOf(solanaMint) {
  const hash = new Uint8Array(createHash('sha256').update(solanaMint).digest());
  return pda(MINTER, ['mint', u32le(900), hash]);
}

function spawnNode(name, args, recordPath) {
  const main = join(LOCALNET, name, 'main.mjs');
  const proc = spawn(process.execPath, [main, '--port', '0', '--record', recordPath, ...args], {
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let stderr = '';
  proc.stderr.on('data', (d) => (stderr += d));
  // The listening line or the node's exit decides, not a time: a loaded machine may take many
  // seconds to start Node.
  return new Promise((resolve, reject) => {
    const rl = createInterface({ input: proc.stdout });
    rl.once('line', (line) => {
      const { listening } = JSON.parse(line);
      resolve(nodeHandle(name, proc, listening, () => stderr, recordPath));
    });
    proc.once('exit', (code) => reject(new Error(`${name} exited with ${code} before listening: ${stderr}`)));
  });
}

function nodeHandle(name, proc, url, stderr, recordPath) {
  let id = 0;
  return {
    name,
    url,
    proc,
    recordPath,
    stderr,
    //! One JSON-RPC call; the whole reply body.
    async call(method, params = []) {
      const res = await fetch(url, {
        method: 'POST',
        headers: { 'content-type': 'application/json' },
        body: JSON.stringify({ jsonrpc: '2.0', id: ++id, method, params }),
      });
      return res.json();
    },
    //! One JSON-RPC call; its result, or a thrown error.
    async result(method, params = []) {
      const body = await this.call(method, params);
      if (body.error) throw new Error(`${name} ${method}: ${JSON.stringify(body.error)}`);
      return body.result;
    },
    //! Fault control: POST /control.
    async control(faults) {
      const res = await fetch(new URL('/control', url), {
        method: 'POST',
        headers: { 'content-type': 'application/json' },
        body: JSON.stringify(faults),
      });
      const body = await res.json();
      if (res.status !== 200) throw new Error(`${name} control ${JSON.stringify(faults)}: ${JSON.stringify(body)}`);
      return body;
    },
    //! Every record so far (requests, transactions, rejections, cross-chain submissions).
    async records() {
      const res = await fetch(new URL('/control/records', url), { headers: { connection: 'close' } });
      return res.json();
    },
    //! The JSON-RPC requests so far, optionally of one method.
    async requests(method) {
      return (await this.records()).filter(
        (r) => r.kind === 'request' && (method === undefined || r.method === method),
      );
    },
    //! Polls the record until `check(records)` gives a truthy value, and gives it; gives null once
    //! `stopped()` is true (the process the records come from has ended).
    async until(check, stopped = () => false) {
      for (;;) {
        const value = check(await this.records());
        if (value) return value;
        if (stopped()) return null;
        await new Promise((r) => setTimeout(r, 25));
      }
    },
    //! Landed transactions, optionally only those with an instruction of `programId`.
    async transactions(programId) {
      const all = (await this.records()).filter((r) => r.kind === 'transaction' && r.landed !== false);
      return programId === undefined ? all : all.filter((t) => t.instructions.some((i) => i.programId === programId));
    },
    stop() {
      return new Promise((resolve) => {
        if (proc.exitCode !== null || proc.signalCode !== null) return resolve();
        proc.once('exit', resolve);
        proc.kill('SIGTERM');
      });
    },
  };
}

function keygen(folder, names, base58Names) {
  return new Promise((resolve, reject) => {
    const args = [KEYGEN, folder, ...names, ...base58Names.flatMap((n) => ['--base58', n])];
    const proc = spawn(process.execPath, args, { stdio: ['ignore', 'pipe', 'inherit'] });
    let out = '';
    proc.stdout.on('data', (d) => (out += d));
    proc.once('exit', (code) =>
      code === 0 ? resolve(JSON.parse(out)) : reject(new Error(`keygen exited with ${code}`)),
    );
  });
}

//! Starts both nodes and prepares a run folder. Options: `solana` and `zelora` (extra node flags),
//! `faucet` (a funded Zelora faucet key pair, passed to velkor), `solanaPayerLamports`.
export async function startLocalnet({
  solana = [],
  zelora = [],
  faucet = false,
  solanaPayerLamports = SOLANA_PAYER_LAMPORTS,
} = {}) {
  const bin = process.env.VELKOR_BIN;
  if (!bin) throw new Error('VELKOR_BIN must name the velkor executable (CTest sets it)');
  const dir = mkdtempSync(join(tmpdir(), 'velkor-scenario-'));
  const keys = await keygen(dir, ['solana-payer', 'zelora-payer', 'faucet'], ['minter-authority']);
  const minterText = readFileSync(join(dir, 'minter-authority.base58'), 'utf8').trim();
  rmSync(join(dir, 'minter-authority.base58'));
  writeFileSync(join(dir, '.env'), `MINTER_AUTHORITY_KEYPAIR=${minterText}\n`, { mode: 0o600 });

  const nodes = [];
  try {
    const solanaNode = await spawnNode('solana-node', ['--slot-ms', '0', ...solana], join(dir, 'solana.jsonl'));
    nodes.push(solanaNode);
    const fund = faucet ? ['--fund', `${keys.faucet}=${FAUCET_LAMPORTS}`] : [];
    const zeloraNode = await spawnNode(
      'zelora-node',
      [
        '--slot-ms',
        '0',
        '--minter-authority',
        keys['minter-authority'],
        '--solana-url',
        solanaNode.url,
        ...fund,
        ...zelora,
      ],
      join(dir, 'zelora.jsonl'),
    );
    nodes.push(zeloraNode);
    if (solanaPayerLamports > 0n) await airdrop(solanaNode, keys['solana-payer'], solanaPayerLamports);
    return localnet(bin, dir, keys, faucet, solanaNode, zeloraNode);
  } catch (error) {
    await Promise.all(nodes.map((n) => n.stop()));
    throw error;
  }
}

// An airdrop on a node whose rate limit or health faults may be on: asks until it lands.
async function airdrop(node, key, lamports) {
  for (let attempt = 0; ; attempt += 1) {
    const body = await node.call('requestAirdrop', [key, Number(lamports)]).catch((e) => ({ error: String(e) }));
    if (!body.error) return body.result;
    if (attempt >= 20) throw new Error(`airdrop to ${key}: ${JSON.stringify(body.error)}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

function localnet(bin, dir, keys, faucet, solana, zelora) {
  let runs = 0;
  return {
    dir,
    keys,
    solana,
    zelora,
    //! The options every run takes: both URLs (the nodes', unless given) and the key-pair files.
    commonArgs({ zeloraUrl = zelora.url, solanaUrl = solana.url } = {}) {
      const args = [
        '--zelora-rpc-url',
        zeloraUrl,
        '--solana-rpc-url',
        solanaUrl,
        '--solana-keypair',
        join(dir, 'solana-payer.json'),
        '--zelora-keypair',
        join(dir, 'zelora-payer.json'),
      ];
      if (faucet) args.push('--zelora-faucet-keypair', join(dir, 'faucet.json'));
      return args;
    },
    //! Runs velkor in the run folder with the common options and `args`, until it ends. Options:
    //! `onLine(line, run)` called for every parsed stdout line (may be async; lines queue behind
    //! it), `interruptOn` (a RegExp: SIGINT once a log message matches it; `signal` names another
    //! signal), `env` (extra environment), `zeloraUrl` and `solanaUrl` (another way to the nodes, a
    //! TLS front say). The promise's `proc` is the running child, for signals sent on the
    //! scenario's own events.
    velkor(args, { onLine, interruptOn, signal: interruptSignal = 'SIGINT', env = {}, zeloraUrl, solanaUrl } = {}) {
      runs += 1;
      const name = `velkor-${runs}`;
      const started = Date.now();
      const childEnv = { ...process.env, NO_COLOR: '1', ...env };
      if (!('SPDLOG_LEVEL' in env)) delete childEnv.SPDLOG_LEVEL;
      const proc = spawn(bin, [...this.commonArgs({ zeloraUrl, solanaUrl }), ...args], {
        cwd: dir,
        env: childEnv,
        stdio: ['ignore', 'pipe', 'pipe'],
      });
      const lines = [];
      let stdout = '';
      let stderr = '';
      let interruptedAt = null;
      proc.stderr.on('data', (d) => (stderr += d));
      let chain = Promise.resolve();
      const rl = createInterface({ input: proc.stdout });
      const handle = { proc, lines, interrupt: (sig = 'SIGINT') => proc.kill(sig) };
      rl.on('line', (text) => {
        stdout += text + '\n';
        const line = parseLine(text);
        line.at = Date.now() - started;
        lines.push(line);
        if (interruptOn && interruptedAt === null && line.message !== undefined && interruptOn.test(line.message)) {
          interruptedAt = line.at;
          proc.kill(interruptSignal);
        }
        if (onLine)
          chain = chain
            .then(() => onLine(line, handle))
            .catch((e) => {
              handle.hookError = e;
            });
      });
      const done = new Promise((resolve, reject) => {
        proc.once('error', reject);
        proc.once('close', async (status, signal) => {
          await chain;
          writeFileSync(join(dir, `${name}.out`), stdout);
          writeFileSync(join(dir, `${name}.err`), stderr);
          const result = new VelkorRun({
            args,
            status,
            signal,
            stdout,
            stderr,
            lines,
            interruptedAt,
            wallMs: Date.now() - started,
            name,
          });
          if (handle.hookError) reject(handle.hookError);
          else resolve(result);
        });
      });
      done.proc = proc;
      return done;
    },
    async stop() {
      await Promise.all([solana.stop(), zelora.stop()]);
    },
  };
}

//! What one velkor run left: status, output and its parsed log lines.
export class VelkorRun {
  constructor(fields) {
    Object.assign(this, fields);
  }
  //! Log messages, optionally only of one level.
  messages(level) {
    return this.lines
      .filter((l) => l.message !== undefined && (level === undefined || l.level === level))
      .map((l) => l.message);
  }
  //! Whether a log message equals `text` (a string) or matches it (a RegExp).
  has(text, level) {
    return this.messages(level).some((m) => (typeof text === 'string' ? m === text : text.test(m)));
  }
  //! The messages that match a RegExp.
  matching(re, level) {
    return this.messages(level).filter((m) => re.test(m));
  }
  //! The last "Deposits: a/b successful, ..." summary, as numbers.
  summary() {
    const all = this.matching(/^(Stats: )?Deposits: \d+\/\d+ successful/);
    if (all.length === 0) return null;
    const m = /Deposits: (\d+)\/(\d+) successful, Total SOL: ([0-9.]+), Epoch: (\d+), Transitions: (\d+)$/.exec(
      all[all.length - 1],
    );
    return { successful: Number(m[1]), total: Number(m[2]), sol: m[3], epoch: Number(m[4]), transitions: Number(m[5]) };
  }
  //! A short text for assertion messages: status and the output's tail.
  describe() {
    const tail = this.stdout.split('\n').slice(-40).join('\n');
    return `velkor ${this.args.join(' ')}\nstatus ${this.status} signal ${this.signal}\n--- stdout (tail)\n${tail}\n--- stderr\n${this.stderr}`;
  }
}

//! Runs `body(net)` on a fresh localnet and always stops the nodes. The run folder is removed
//! after a pass (unless VELKOR_KEEP_RUNS is set) and kept, with its path printed, after a failure.
export async function withLocalnet(options, body) {
  const net = await startLocalnet(options);
  let failed = true;
  try {
    await body(net);
    failed = false;
  } finally {
    await net.stop();
    if (failed || process.env.VELKOR_KEEP_RUNS) process.stderr.write(`run folder kept: ${net.dir}\n`);
    else rmSync(net.dir, { recursive: true, force: true });
  }
}
