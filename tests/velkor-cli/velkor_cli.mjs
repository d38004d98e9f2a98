// The real velkor binary, run as an operator runs it: `node velkor_cli.mjs <velkor> <case>`.
// Cases: version, help, bad-number, empty-value, url-in-error, urls-before-parse, secrets,
// missing-keypair, keypair-paths, dev-full, sigpipe, sighup-ignored, stop-signals-ignored, and for each shutdown signal (sigint, sigterm, sighup) <signal>-at-start-up
// and <signal>. The cycle cases serve two stand-in JSON-RPC nodes (Zelora and Solana) on 127.0.0.1
// with fixed answers for the calls of start-up and a monitor-only cycle, send the signals while
// velkor waits between cycles and check what it printed and what the nodes received.

import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { generateKeyPairSync } from 'node:crypto';
import { closeSync, openSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { commandLine, keyPaths, runCase, workspace as makeWorkspace } from './script.mjs';

// velkor runs in folders of its own.
const { binary, testCase } = commandLine('usage: velkor_cli.mjs <velkor binary> <case>');

const ALPHABET = '123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz';

function base58(bytes) {
  let n = 0n;
  for (const b of bytes) n = n * 256n + BigInt(b);
  let out = '';
  while (n > 0n) {
    out = ALPHABET[Number(n % 58n)] + out;
    n /= 58n;
  }
  for (const b of bytes) {
    if (b !== 0) break;
    out = '1' + out;
  }
  return out;
}

// An Ed25519 key pair from node:crypto, in the 64-byte form: the seed, then the public key.
function keypair() {
  const { privateKey } = generateKeyPairSync('ed25519');
  const jwk = privateKey.export({ format: 'jwk' });
  const seed = Buffer.from(jwk.d, 'base64url');
  const pub = Buffer.from(jwk.x, 'base64url');
  return { bytes: [...seed, ...pub], pubkey: base58(pub) };
}

// A folder with key files, removed at exit; velkor runs inside it so that no .env file of the
// source tree is found.
const workspace = () => makeWorkspace('velkor-cli-');

function baseEnv(extra) {
  const env = { PATH: process.env.PATH, NO_COLOR: '1', ...extra };
  return env;
}

// Runs velkor to its end: { status, signal, stdout, stderr }; a run that hangs is ended by CTest's
// TIMEOUT, not here.
// `watch(stdout, child)` sees standard output each time it grows; `command` runs in velkor's place
// (a shell that execs it, say); `stdoutTo`, a file descriptor, takes standard output instead.
function run(args, { env = baseEnv({}), cwd = tmpdir(), watch = () => {}, command = binary, stdoutTo = 'pipe' } = {}) {
  return new Promise((resolve, reject) => {
    const child = spawn(command, args, { env, cwd, stdio: ['ignore', stdoutTo, 'pipe'] });
    let stdout = '';
    let stderr = '';
    child.stdout?.on('data', (d) => {
      stdout += d;
      watch(stdout, child);
    });
    child.stderr.on('data', (d) => (stderr += d));
    child.on('error', reject);
    child.on('close', (status, signal) => {
      resolve({ status, signal, stdout, stderr });
    });
  });
}

// The message of each log line ("<time> <level> <message>"), after checking the line's shape.
function messages(stdout) {
  const lines = stdout.split('\n');
  assert.equal(lines.pop(), '', 'output ends with a line end');
  return lines.map((line) => {
    const m = /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z (TRACE|DEBUG| INFO| WARN|ERROR)(?: (.*))?$/.exec(line);
    assert.ok(m, `log line shape: ${JSON.stringify(line)}`);
    return { level: m[1].trim(), text: m[2] ?? '' };
  });
}

// A promise with the function that settles it.
function deferred() {
  const d = {};
  d.promise = new Promise((settle) => (d.resolve = settle));
  return d;
}

// A stand-in JSON-RPC node answering `answers[method]` (a result value or a function of the
// params), once the promise `answers.gate[method]` (when given) has settled; every request is kept,
// and `requested(method)` settles when the first request for `method` has arrived.
function node(answers) {
  const received = [];
  const arrivals = new Map();
  const arrival = (method) => {
    if (!arrivals.has(method)) arrivals.set(method, deferred());
    return arrivals.get(method);
  };
  const server = createServer((req, res) => {
    let body = '';
    req.on('data', (d) => (body += d));
    req.on('end', () => {
      const request = JSON.parse(body);
      received.push(request);
      arrival(request.method).resolve();
      const answer = answers[request.method];
      const reply =
        answer === undefined
          ? { jsonrpc: '2.0', error: { code: -32601, message: 'Method not found' }, id: request.id }
          : { jsonrpc: '2.0', result: typeof answer === 'function' ? answer(request.params) : answer, id: request.id };
      const gate = answers.gate?.[request.method] ?? Promise.resolve();
      gate.then(() => {
        res.writeHead(200, { 'content-type': 'application/json' });
        res.end(JSON.stringify(reply));
      });
    });
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      resolve({
        url: `http://127.0.0.1:${server.address().port}/`,
        received,
        requested: (method) => arrival(method).promise,
        close: () => server.close(),
      });
    });
  });
}

// A port of 127.0.0.1 that refuses connections: one a server listened on and closed.
function closedPort() {
  return new Promise((resolve) => {
    const server = createServer();
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

const context = { slot: 1, apiVersion: '2.1.6' };
const balance = (lamports) => ({ context, value: lamports });

const cases = {
  async version() {
    for (const flag of ['--version', '-V']) {
      const r = await run([flag]);
      assert.equal(r.status, 0);
      assert.equal(r.stdout, 'velkor 0.1.0\n');
      assert.equal(r.stderr, '');
    }
  },

  async help() {
    const r = await run(['--help']);
    assert.equal(r.status, 0);
    assert.equal(r.stderr, '');
    const texts = [
      'Cross-chain deposit/withdrawal simulation tool for testing inbound transactions',
      'Usage: velkor',
      '-h,--help',
      '-V,--version',
      '--zelora-rpc-url ZELORA_RPC_URL=http://127.0.0.1:8899 (Env:ZELORA_RPC_URL)',
      'Zelora RPC URL (bootstrap validator)',
      '--solana-rpc-url SOLANA_RPC_URL=https://',
      '(Env:SOLANA_RPC_URL)',
      'Solana RPC URL (devnet)',
      '--solana-bank-program-id SOLANA_BANK_PROGRAM_ID=A7QUhmahHkSqQxEA7vDxaBYJVxjpZsj3dvRMyjbyt3s9 (Env:SOLANA_BANK_PROGRAM_ID)',
      'Solana Bank program ID (for deposit address derivation)',
      '--deposits-per-cycle DEPOSITS_PER_CYCLE=1',
      'Number of deposits to simulate per cycle',
      '--cycle-interval-secs CYCLE_INTERVAL_SECS=30',
      'Interval between cycles in seconds',
      '--max-cycles MAX_CYCLES=0',
      'Maximum number of cycles (0 = unlimited)',
      '--deposit-amount DEPOSIT_AMOUNT=1000000',
      'Base deposit amount in lamports (default 0.001 SOL = 1_000_000 lamports)',
      '-v,--verbose',
      'Verbose logging',
      '--monitor-only',
      'Monitor only mode (no deposits, just watch epochs and signatures)',
      '--init-minting',
      'Initialize minting infrastructure on local Zelora cluster This creates mints, whitelisted deposit mints, and unified mint maps Required when starting a fresh local cluster before processing deposits',
      '--sync-merkle-root',
      'Sync BLS merkle root from Zelora cluster to Solana devnet This updates the merkle root state on Solana so withdrawals can be verified',
      '--test-withdrawal',
      'Test withdrawal flow: request withdrawal on Zelora, get signatures, execute on Solana This requires a prior deposit to have tokens to withdraw',
      '--test-e2e',
      'End-to-end test: deposit from Solana to Zelora, then immediately withdraw back This is a progressive test that chains deposit \u2192 withdrawal in one flow',
      '--solana-keypair SOLANA_KEYPAIR=~/.config/solana/devnet-deployer.json (Env:SOLANA_KEYPAIR)',
      'Solana payer keypair path (REQUIRED for real deposits)',
      '--zelora-keypair ZELORA_KEYPAIR (Env:ZELORA_KEYPAIR)',
      'Zelora payer keypair path (for creating deposit addresses on Zelora) If not provided, will use the same keypair as Solana',
      '--zelora-faucet-keypair ZELORA_FAUCET_KEYPAIR (Env:ZELORA_FAUCET_KEYPAIR)',
      'Zelora faucet keypair path (for funding the payer on local Zelora cluster) This should be the faucet keypair from run-multinode.sh: config/multinode/faucet.json',
    ];
    for (const text of texts) assert.ok(r.stdout.includes(text), `help shows ${JSON.stringify(text)}`);
    // The options in the order of the record.
    const order = texts.filter((t) => t.startsWith('--')).map((t) => r.stdout.indexOf(t.split(' ')[0] + ' '));
    for (let i = 1; i < order.length; ++i) assert.ok(order[i - 1] < order[i], 'options in their order');
    assert.deepEqual((await run(['-h'])).stdout, r.stdout);
  },

  async 'bad-number'() {
    for (const args of [
      ['--deposits-per-cycle', '0x10'],
      ['--deposit-amount', '-1'],
      ['--deposits-per-cycle', '4294967296'],
      ['--max-cycles', '18446744073709551616'],
      ['--cycle-interval-secs', ''],
    ]) {
      const r = await run(args);
      assert.equal(r.status, 2, args.join(' '));
      assert.equal(r.stdout, '', 'nothing on standard output');
      assert.ok(r.stderr.includes(args[0]), `the error names ${args[0]}: ${r.stderr}`);
    }
  },

  // "--option=" with nothing after the "=" gives the option no value: a command-line error that
  // names it, and the next argument is never taken in its place.
  async 'empty-value'() {
    for (const args of [
      ['--zelora-rpc-url=', '--solana-rpc-url=http://127.0.0.1:2/'],
      ['--zelora-rpc-url=', '--monitor-only'],
      ['--max-cycles=', '--monitor-only'],
      ['--zelora-faucet-keypair=', '/k.json'],
    ]) {
      const r = await run(args);
      const option = args[0].slice(0, -1);
      assert.equal(r.status, 2, args.join(' '));
      assert.equal(r.stdout, '', 'nothing on standard output');
      assert.equal(r.stderr, `${option}: no value after "="\nRun with --help for more information.\n`);
    }
  },

  // A node URL quoted in a command-line error shows only its scheme, host and port as libcurl's
  // parser reads them, and nothing past its scheme when the parser refuses it.
  async 'url-in-error'() {
    const url = 'https://rpcuser:PW@host/v2/KEY?api-key=K';
    for (const [args, shown] of [
      [[url], 'https://***@host/***?***'],
      [['--solana-rpc-url', 'https://', 'rpcuser:PW@host/v2/KEY?api-key=K'], '***@host/***?***'],
      [['--deposit-amount', url], '"https://***@host/***?***"'],
      [['--deposits-per-cycle', 'localhost/v2/KEY'], '"localhost/***"'],
      [['http:/host/v2/KEY'], 'http://host/***'],
      // A URL missing its "@host": the parser takes the password for a port and refuses it.
      [['--max-cycles', 'https://rpcuser:PW'], '"https://***"'],
      [['--max-cycles', 'rpcuser:PW'], '"***"'],
    ]) {
      const r = await run(args);
      assert.equal(r.status, 2, args.join(' '));
      assert.equal(r.stdout, '', 'nothing on standard output');
      assert.ok(r.stderr.includes(shown), `the error shows ${shown}: ${r.stderr}`);
      for (const secret of ['rpcuser', 'PW', 'KEY', 'api-key'])
        assert.ok(!r.stderr.includes(secret), `no ${JSON.stringify(secret)} in ${r.stderr}`);
    }
  },

  // A node URL given on the command line is known before the command line is parsed: no parse
  // error shows its parts, whatever argument or option quotes them.
  async 'urls-before-parse'() {
    const url = 'https://u:PW7x9kq2@node.example/v2/KEYa1b2c3d4';
    for (const [args, shown] of [
      [['--zelora-rpc-url', url, 'PW7x9kq2'], 'The following argument was not expected: ***\n'],
      [['--zelora-rpc-url', url, 'KEYa1b2c3d4'], 'The following argument was not expected: ***\n'],
      [
        ['--zelora-rpc-url', url, '--deposits-per-cycle', 'PW7x9kq2'],
        '--deposits-per-cycle: not an unsigned decimal integer: "***"\n',
      ],
      [[`--solana-rpc-url=${url}`, '/v2/KEYa1b2c3d4'], 'The following argument was not expected: ***\n'],
      [
        ['--max-cycles=/v2/KEYa1b2c3d4', '--solana-rpc-url', url],
        '--max-cycles: not an unsigned decimal integer: "***"\n',
      ],
    ]) {
      const r = await run(args);
      assert.equal(r.status, 2, args.join(' '));
      assert.equal(r.stdout, '', 'nothing on standard output');
      assert.ok(r.stderr.startsWith(shown), `the error shows ${shown}: ${r.stderr}`);
      for (const secret of ['PW7x9kq2', 'KEYa1b2c3d4'])
        assert.ok(!r.stderr.includes(secret), `no ${secret} in ${r.stderr}`);
    }
  },

  // A secret in each source velkor reads a URL or a key-file path from (an option, the
  // environment, the .env file, http_proxy, all_proxy, a key-file option), in the forms that once
  // showed: no piece of it shows on standard output or error, whatever line velkor or libcurl
  // formed. The nodes' ports refuse connections, so each run ends at its health check or before.
  async secrets() {
    const dir = workspace();
    const keyFile = join(dir, 'payer.json');
    writeFileSync(keyFile, JSON.stringify(keypair().bytes));
    const node = `127.0.0.1:${await closedPort()}`;
    const nodes = ['--zelora-rpc-url', `http://${node}/`, '--solana-rpc-url', `http://${node}/`];
    const runs = [
      {
        secrets: ['QPWOPTION1', 'QKEYOPTION1', 'QQUERYOPTION1'],
        args: ['--zelora-rpc-url', `http://user:QPWOPTION1@${node}/v2/QKEYOPTION1?api-key=QQUERYOPTION1`],
      },
      { secrets: ['QPWOPTION2'], args: ['--zelora-rpc-url', 'https://user:QPWOPTION2'] },
      { secrets: ['QPWOPTION3'], args: ['--max-cycles', 'https://user:QPWOPTION3'] },
      {
        secrets: ['QPWENVIRON1'],
        env: { SOLANA_RPC_URL: 'node.example:QPWENVIRON1' },
        args: ['--zelora-rpc-url', `http://${node}/`],
      },
      {
        secrets: ['QPWENVIRON2', 'QKEYENVIRON2'],
        env: { ZELORA_RPC_URL: `http://${node}:QPWENVIRON2/QKEYENVIRON2` },
        args: ['--solana-rpc-url', `http://${node}/`],
      },
      {
        secrets: ['QPWDOTENV1', 'QKEYDOTENV1'],
        dotenv: `ZELORA_RPC_URL=http://u:QPWDOTENV1@${node}/QKEYDOTENV1\n`,
        args: ['--solana-rpc-url', `http://${node}/`],
      },
      { secrets: ['QPWHTTPPROXY1'], env: { http_proxy: 'user:QPWHTTPPROXY1@127.0.0.1:badport' }, args: nodes },
      {
        secrets: ['QPWALLPROXY1', 'QKEYALLPROXY1'],
        env: { all_proxy: `http://user:QPWALLPROXY1@${node}/QKEYALLPROXY1` },
        args: nodes,
      },
      {
        secrets: ['QPWKEYFILE1', 'QKEYKEYFILE1'],
        args: [...nodes, '--solana-keypair', 'http://u:QPWKEYFILE1@h/QKEYKEYFILE1'],
      },
    ];
    // A blank, a TAB, a line end or a carriage return in the password or the path of each proxy
    // variable libcurl reads: the value is refused, and the part past the split shows nowhere.
    const httpsNodes = ['--zelora-rpc-url', `https://${node}/`, '--solana-rpc-url', `https://${node}/`];
    let n = 0;
    for (const variable of ['http_proxy', 'https_proxy', 'HTTPS_PROXY', 'all_proxy', 'ALL_PROXY', 'no_proxy'])
      for (const split of [' ', '\t', '\n', '\r']) {
        const args = variable.toLowerCase() === 'https_proxy' ? httpsNodes : nodes;
        n += 1;
        const [pwA, pwB, keyA, keyB] = ['QPWA', 'QPWB', 'QKEYA', 'QKEYB'].map((s) => `${s}${n}X`);
        runs.push(
          { secrets: [pwA, pwB], env: { [variable]: `http://user:${pwA}${split}${pwB}@127.0.0.1:9` }, args },
          { secrets: [keyA, keyB], env: { [variable]: `http://u:pw@127.0.0.1:1/${keyA}${split}/${keyB}` }, args },
        );
      }
    for (const { secrets, args, env = {}, dotenv } of runs) {
      const cwd = workspace();
      if (dotenv) writeFileSync(join(cwd, '.env'), dotenv);
      const withKey =
        args.includes('--solana-keypair') || args.includes('--max-cycles')
          ? args
          : [...args, '--solana-keypair', keyFile];
      const r = await run(withKey, {
        env: baseEnv({ MINTER_AUTHORITY_KEYPAIR: base58(keypair().bytes), ...env }),
        cwd,
      });
      const what = `${JSON.stringify(args)} ${JSON.stringify(env)} ${dotenv ?? ''}`;
      assert.notEqual(r.status, 0, what);
      assert.ok(r.stdout.length + r.stderr.length > 0, what);
      // Any six bytes of a secret in a row ("QPWOPT" of "QPWOPTION1").
      for (const secret of secrets)
        for (let at = 0; at + 6 <= secret.length; at++) {
          const piece = secret.slice(at, at + 6);
          assert.ok(
            !r.stdout.includes(piece) && !r.stderr.includes(piece),
            `${piece} of ${secret} shows for ${what}:\n${r.stdout}${r.stderr}`,
          );
        }
    }
  },

  async 'missing-keypair'() {
    const dir = workspace();
    const path = join(dir, 'missing.json');
    const r = await run(['--solana-keypair', path], {
      env: baseEnv({ MINTER_AUTHORITY_KEYPAIR: base58(keypair().bytes) }),
      cwd: dir,
    });
    assert.equal(r.status, 1);
    const cause = `Failed to read Solana keypair file at ${path}: No such file or directory (os error 2)`;
    assert.equal(r.stderr, `Error: ${cause}\n`);
    const lines = messages(r.stdout);
    assert.deepEqual(
      lines.filter((l) => l.level === 'ERROR'),
      [
        { level: 'ERROR', text: `Failed to initialize: ${cause}` },
        { level: 'ERROR', text: 'Make sure --solana-keypair points to a valid keypair file' },
      ],
    );
    assert.equal(lines.at(-1).text, 'Make sure --solana-keypair points to a valid keypair file');
    assert.ok(!r.stdout.includes('\u001b['), 'NO_COLOR: no escape sequences');
  },

  // Each key file's path in its read error: whole when its folder exists, else masked as a URL.
  async 'keypair-paths'() {
    const dir = workspace();
    const keyFile = join(dir, 'payer.json');
    writeFileSync(keyFile, JSON.stringify(keypair().bytes));
    const node = `http://127.0.0.1:${await closedPort()}/`;
    const files = [
      ['Solana keypair file', (path) => ['--solana-keypair', path]],
      ['Zelora keypair file', (path) => ['--solana-keypair', keyFile, '--zelora-keypair', path]],
      ['Zelora faucet keypair', (path) => ['--solana-keypair', keyFile, '--zelora-faucet-keypair', path]],
    ];
    for (const [file, option] of files) {
      const cwd = workspace();
      for (const { path, shown, home } of keyPaths(cwd)) {
        const r = await run(['--zelora-rpc-url', node, '--solana-rpc-url', node, ...option(path)], {
          env: baseEnv({ MINTER_AUTHORITY_KEYPAIR: base58(keypair().bytes), HOME: home }),
          cwd,
        });
        assert.equal(r.status, 1, `${file} ${path}: ${r.stderr}`);
        assert.equal(r.stderr, `Error: Failed to read ${file} at ${shown}: No such file or directory (os error 2)\n`);
      }
    }
  },

  // Standard output on a full disk: the version text, and a run that would never end on its own,
  // both end with the error on standard error and status 1; the run makes no call.
  async 'dev-full'() {
    const dir = workspace();
    const keyFile = join(dir, 'payer.json');
    writeFileSync(keyFile, JSON.stringify(keypair().bytes));
    const zelora = await node({ getHealth: 'ok' });
    const solana = await node({ getHealth: 'ok' });
    const expected = 'Error: Failed to write to standard output: No space left on device (os error 28)\n';
    try {
      for (const args of [
        ['--version'],
        [
          '--zelora-rpc-url',
          zelora.url,
          '--solana-rpc-url',
          solana.url,
          '--solana-keypair',
          keyFile,
          '--monitor-only',
          '--cycle-interval-secs',
          '0',
        ],
      ]) {
        const full = openSync('/dev/full', 'w');
        const r = await run(args, {
          env: baseEnv({ MINTER_AUTHORITY_KEYPAIR: base58(keypair().bytes) }),
          cwd: dir,
          stdoutTo: full,
        });
        closeSync(full);
        assert.equal(r.signal, null, args.join(' '));
        assert.equal(r.status, 1, args.join(' '));
        assert.equal(r.stderr, expected);
      }
      assert.deepEqual(zelora.received, []);
      assert.deepEqual(solana.received, []);
    } finally {
      zelora.close();
      solana.close();
    }
  },

  // SIGPIPE keeps its default action: once the reader of standard output has gone, the next line
  // ends velkor by the signal.
  async sigpipe() {
    const dir = workspace();
    const keyFile = join(dir, 'payer.json');
    writeFileSync(keyFile, JSON.stringify(keypair().bytes));
    const closed = deferred();
    // The health answer, and with it the next line, waits until the reader is gone.
    const zelora = await node({ getHealth: 'ok', gate: { getHealth: closed.promise } });
    const solana = await node({ getHealth: 'ok' });
    try {
      const { status, signal } = await run(
        ['--zelora-rpc-url', zelora.url, '--solana-rpc-url', solana.url, '--solana-keypair', keyFile, '--monitor-only'],
        {
          env: baseEnv({ MINTER_AUTHORITY_KEYPAIR: base58(keypair().bytes) }),
          cwd: dir,
          watch: (stdout, child) => {
            child.stdout.destroy();
            closed.resolve();
          },
        },
      );
      assert.equal(signal, 'SIGPIPE', `ended by SIGPIPE, status ${status}`);
    } finally {
      zelora.close();
      solana.close();
    }
  },
};

// Stand-in nodes for start-up and monitor-only cycles at epoch 7.
const merkleRoot = '7DdTumvv5GyZ5kv1yo2TPSXvjZbPxsc8VnBbwCAh9Xv1';
const merkleLine = `Merkle root: epoch=7, signatures=2, root=${merkleRoot.slice(0, 16)}...`;
const summary = 'Deposits: 0/0 successful, Total SOL: 0.000000, Epoch: 7, Transitions: 0';
const rule = '='.repeat(46);

async function cycleNodes() {
  const zelora = await node({
    getHealth: 'ok',
    getEpochInfo: { epoch: 7, slotIndex: 1, slotsInEpoch: 32, absoluteSlot: 225, blockHeight: 200 },
    getBalance: balance(5_000_000_000),
    getBlsMerkleRootSignatures: {
      context,
      value: { merkle_root: merkleRoot, epoch: 7, bls_pubkeys: [], bls_signatures: ['a', 'b'], bump: 255 },
    },
  });
  const solana = await node({ getHealth: 'ok', getBalance: balance(2_000_000_000) });
  return { zelora, solana };
}

// Stop signals the operator's shell ignores (`nohup`, `trap '' HUP`) stay ignored: velkor starts
// with `ignored` ignored, they are sent while it waits after its first cycle, and it goes on to
// its second and last cycle and ends normally.
async function ignoredSignals(ignored) {
  const dir = workspace();
  const keyFile = join(dir, 'payer.json');
  writeFileSync(keyFile, JSON.stringify(keypair().bytes));
  const { zelora, solana } = await cycleNodes();
  try {
    const args = [
      '--zelora-rpc-url',
      zelora.url,
      '--solana-rpc-url',
      solana.url,
      '--solana-keypair',
      keyFile,
      '--monitor-only',
      '--cycle-interval-secs',
      '1',
      '--max-cycles',
      '2',
    ];
    const traps = ignored.map((name) => name.slice('SIG'.length)).join(' ');
    let sent = false;
    const { status, signal, stdout, stderr } = await run(['-c', `trap '' ${traps}; exec "$0" "$@"`, binary, ...args], {
      command: 'sh',
      env: baseEnv({ MINTER_AUTHORITY_KEYPAIR: base58(keypair().bytes) }),
      cwd: dir,
      watch: (out, child) => {
        if (!sent && out.includes('Waiting 1s until next cycle...\n')) {
          sent = true;
          for (const name of ignored) child.kill(name);
        }
      },
    });
    assert.ok(sent, `velkor reached the wait between cycles; stdout:\n${stdout}\nstderr:\n${stderr}`);
    assert.equal(signal, null, `velkor ignored ${ignored.join(', ')}`);
    assert.equal(status, 0, stderr);
    assert.equal(stderr, '');
    const texts = messages(stdout).map((l) => l.text);
    assert.deepEqual(texts.slice(texts.indexOf('Waiting 1s until next cycle...')), [
      'Waiting 1s until next cycle...',
      '=== Cycle 2 ===',
      merkleLine,
      `Stats: ${summary}`,
      'Waiting 1s until next cycle...',
      'Reached maximum cycles (2)',
      '',
      rule,
      '  FINAL STATISTICS',
      rule,
      summary,
    ]);
  } finally {
    zelora.close();
    solana.close();
  }
}

cases['sighup-ignored'] = () => ignoredSignals(['SIGHUP']);
cases['stop-signals-ignored'] = () => ignoredSignals(['SIGINT', 'SIGTERM', 'SIGHUP']);

// The signals that end the cycles; the table of their cases follows the fixed ones.
const shutdownSignals = ['SIGINT', 'SIGTERM', 'SIGHUP'];

const signalCases = {
  // Before the loop nothing listens for the signal: it ends the process during start-up with its
  // default action, without final statistics.
  async 'at-start-up'(signalName) {
    const dir = workspace();
    const payer = keypair();
    const keyFile = join(dir, 'payer.json');
    writeFileSync(keyFile, JSON.stringify(payer.bytes));
    const over = deferred();
    // The health answer waits until velkor has ended, so the signal always comes during the call.
    const zelora = await node({ getHealth: 'ok', gate: { getHealth: over.promise } });
    const solana = await node({ getHealth: 'ok', getBalance: balance(1) });
    try {
      let interrupted = false;
      const announced = deferred();
      const ended = run(
        ['--zelora-rpc-url', zelora.url, '--solana-rpc-url', solana.url, '--solana-keypair', keyFile, '--monitor-only'],
        {
          env: baseEnv({ MINTER_AUTHORITY_KEYPAIR: base58(keypair().bytes) }),
          cwd: dir,
          watch: (stdout, child) => {
            if (stdout.includes(`Zelora payer: ${payer.pubkey}\n`)) announced.resolve(child);
          },
        },
      );
      // The health request is under way once velkor has named its payer and the node has the call.
      Promise.all([announced.promise, zelora.requested('getHealth')]).then(([child]) => {
        interrupted = true;
        child.kill(signalName);
      });
      const { status, signal, stdout } = await ended.finally(over.resolve);
      assert.ok(interrupted, stdout);
      assert.equal(signal, signalName, `ended by the signal, status ${status}`);
      assert.ok(!stdout.includes('FINAL STATISTICS'));
      assert.ok(!stdout.includes('Health check:'));
    } finally {
      zelora.close();
      solana.close();
    }
  },

  // The signal while velkor waits between cycles: the final statistics, status 0.
  async ''(signalName) {
    const dir = workspace();
    const solanaPayer = keypair();
    const minter = keypair();
    const keyFile = join(dir, 'payer.json');
    writeFileSync(keyFile, JSON.stringify(solanaPayer.bytes));
    const { zelora, solana } = await cycleNodes();
    try {
      let interrupted = false;
      const { status, signal, stdout, stderr } = await run(
        [
          '--zelora-rpc-url',
          zelora.url,
          '--solana-rpc-url',
          solana.url,
          '--solana-keypair',
          keyFile,
          '--monitor-only',
          '--cycle-interval-secs',
          '60',
        ],
        {
          env: baseEnv({ MINTER_AUTHORITY_KEYPAIR: base58(minter.bytes) }),
          cwd: dir,
          watch: (out, child) => {
            if (!interrupted && out.includes('Waiting 60s until next cycle...\n')) {
              interrupted = true;
              child.kill(signalName);
            }
          },
        },
      );
      assert.ok(interrupted, `velkor reached the wait between cycles; stdout:\n${stdout}\nstderr:\n${stderr}`);
      assert.equal(signal, null, `velkor handled ${signalName}`);
      assert.equal(status, 0, stderr);
      assert.equal(stderr, '');

      const texts = messages(stdout).map((l) => l.text);
      for (const line of [
        `Minter authority pubkey: ${minter.pubkey}`,
        `Solana payer: ${solanaPayer.pubkey}`,
        `Zelora payer: ${solanaPayer.pubkey}`,
        'Health check: Zelora=true, Solana=true, Epoch=Some(7), Slot=Some(225)',
        'Solana payer balance: 2000000000 lamports (2.0000 SOL)',
        'Zelora payer balance after airdrop: 5000000000 lamports (5.0000 SOL)',
        merkleLine,
      ])
        assert.ok(texts.includes(line), `logged ${JSON.stringify(line)}`);
      const waiting = texts.indexOf('Waiting 60s until next cycle...');
      assert.deepEqual(texts.slice(waiting), [
        'Waiting 60s until next cycle...',
        'Received shutdown signal',
        '',
        rule,
        '  FINAL STATISTICS',
        rule,
        summary,
      ]);
      assert.equal(texts.filter((t) => t.startsWith('=== Cycle')).length, 1);

      // What the nodes received: the probe, the top-up's reads and one monitor-only cycle, for the
      // payer of the key file.
      assert.deepEqual(
        zelora.received.map((r) => r.method),
        [
          'getHealth',
          'getEpochInfo',
          'getBalance',
          'getBalance',
          'getBalance',
          'getEpochInfo',
          'getBlsMerkleRootSignatures',
        ],
      );
      for (const r of zelora.received.filter((r) => r.method === 'getBalance')) {
        assert.equal(r.params[0], solanaPayer.pubkey);
        assert.equal(r.params[1].commitment, 'confirmed');
      }
      assert.deepEqual(zelora.received.at(-1).params, ['7']);
      assert.deepEqual(
        solana.received.map((r) => r.method),
        ['getHealth', 'getBalance'],
      );
      assert.equal(solana.received[1].params[0], solanaPayer.pubkey);
      for (const r of [...zelora.received, ...solana.received]) assert.equal(r.jsonrpc, '2.0');
    } finally {
      zelora.close();
      solana.close();
    }
  },
};

for (const signalName of shutdownSignals) {
  for (const [suffix, body] of Object.entries(signalCases)) {
    const name = signalName.toLowerCase() + (suffix ? `-${suffix}` : '');
    cases[name] = () => body(signalName);
  }
}

await runCase('velkor', cases, testCase);
