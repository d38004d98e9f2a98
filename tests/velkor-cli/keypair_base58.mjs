// The velkor-keypair-base58 executable, run as an operator runs it:
// `node keypair_base58.mjs <binary> <case>`. Cases: solana-cli-file (key files as solana-keygen
// writes them, the printed text decoded by @solana/kit's base58 codec), refused (files velkor
// refuses, and usage errors), paths (a missing file's path shown as velkor shows it), dev-full
// (the text and the help on a full disk: one line on standard error, status 1).

import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { createPrivateKey, createPublicKey, randomBytes } from 'node:crypto';
import { chmodSync, closeSync, mkdirSync, openSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { commandLine, keyPaths, runCase, workspace as makeWorkspace } from './script.mjs';

const { binary, testCase } = commandLine('usage: keypair_base58.mjs <velkor-keypair-base58 binary> <case>');
const usage = 'usage: velkor-keypair-base58 [--] <keypair-file>';

// The 64-byte form of the Ed25519 key pair of a 32-byte seed: the seed, then its public key.
function keypairOf(seed) {
  const der = Buffer.concat([Buffer.from('302e020100300506032b657004220420', 'hex'), seed]);
  const privateKey = createPrivateKey({ key: der, format: 'der', type: 'pkcs8' });
  const pub = Buffer.from(createPublicKey(privateKey).export({ format: 'jwk' }).x, 'base64url');
  return [...seed, ...pub];
}

const workspace = () => makeWorkspace('velkor-keypair-');

// Runs the command to its end; one that hangs (a FIFO read would) is ended by CTest's TIMEOUT.
function run(args, { cwd, env = {}, stdout = 'pipe' } = {}) {
  const r = spawnSync(binary, args, {
    cwd,
    env: { PATH: process.env.PATH, ...env },
    encoding: 'utf8',
    stdio: ['pipe', stdout, 'pipe'],
  });
  return { status: r.status, signal: r.signal, stdout: r.stdout, stderr: r.stderr };
}

const cases = {
  async 'solana-cli-file'() {
    let kit;
    try {
      kit = await import('@solana/kit');
    } catch {
      console.log('SKIPPED: @solana/kit is missing; run npm ci in tests/');
      process.exit(77);
    }
    const decode = (text) => [...kit.getBase58Encoder().encode(text)];
    const dir = workspace();
    const home = join(dir, 'home');
    mkdirSync(join(home, '.config', 'solana'), { recursive: true });
    const seeds = [randomBytes(32), Buffer.alloc(32), Buffer.concat([Buffer.alloc(3), randomBytes(29)])];
    for (const [i, seed] of seeds.entries()) {
      const bytes = keypairOf(seed);
      // solana-keygen's form, a pretty-printed one, and one in a file named like an option.
      const files = [
        ['id.json', JSON.stringify(bytes), ['id.json']],
        ['pretty.json', `[\n  ${bytes.join(',\n  ')}\n]\n`, ['pretty.json']],
        ['-dash.json', JSON.stringify(bytes), ['--', '-dash.json']],
        [join('home', '.config', 'solana', 'id.json'), JSON.stringify(bytes), ['~/.config/solana/id.json']],
      ];
      for (const [name, text, args] of files) {
        writeFileSync(join(dir, name), text, { mode: 0o600 });
        const r = run(args, { cwd: dir, env: { HOME: home } });
        const label = `seed ${i}, ${args.join(' ')}`;
        assert.equal(r.status, 0, `${label}: ${r.stderr}`);
        assert.equal(r.stderr, '', label);
        assert.match(r.stdout, /^[1-9A-HJ-NP-Za-km-z]+\n$/, label);
        assert.deepEqual(decode(r.stdout.slice(0, -1)), bytes, label);
      }
    }
    const help = run(['--help']);
    assert.equal(help.status, 0);
    assert.ok(help.stdout.startsWith(`${usage}\n`), help.stdout);
    assert.ok(help.stdout.includes('MINTER_AUTHORITY_KEYPAIR'), help.stdout);
    assert.equal(help.stderr, '');
  },

  async refused() {
    const dir = workspace();
    const bytes = keypairOf(randomBytes(32));
    const file = (name, content) => {
      writeFileSync(join(dir, name), content, { mode: 0o600 });
      return name;
    };
    const other = keypairOf(randomBytes(32));
    const at = (name) => `Error: Failed to read keypair file at ${name}: `;
    const parse = 'Error: Failed to parse keypair JSON: ';
    const create = 'Error: Failed to create keypair: signature error: ';
    mkdirSync(join(dir, 'folder'));
    assert.equal(spawnSync('mkfifo', [join(dir, 'fifo')]).status, 0, 'mkfifo');
    const rows = [
      ['a missing file', ['missing.json'], 1, `${at('missing.json')}No such file or directory (os error 2)`],
      ['a directory', ['folder'], 1, `${at('folder')}Is a directory (os error 21)`],
      ['a FIFO', ['fifo'], 1, `${at('fifo')}not a regular file (a FIFO)`],
      ['a device', ['/dev/zero'], 1, `${at('/dev/zero')}not a regular file (a character device)`],
      [
        'a file above 1 MiB',
        [file('large.json', JSON.stringify(bytes).padEnd((1 << 20) + 1, ' '))],
        1,
        `${at('large.json')}larger than 1048576 bytes, the most a key-pair file may hold`,
      ],
      [
        'text that is not UTF-8',
        [file('latin1.json', Buffer.from([0x5b, 0xe9, 0x5d]))],
        1,
        `${at('latin1.json')}stream did not contain valid UTF-8`,
      ],
      [
        'a home folder that does not hold the file',
        ['~/id.json'],
        1,
        `${at(join(dir, 'id.json'))}No such file or directory (os error 2)`,
      ],
      [
        'a trailing comma',
        [file('comma.json', `[${bytes.join(',')},]`)],
        1,
        `${parse}trailing comma at line 1 column ${bytes.join(',').length + 3}`,
      ],
      [
        'a number above 255',
        [file('256.json', `[\n${bytes.slice(0, 10).join(',')},\n256]`)],
        1,
        `${parse}invalid value: integer above 255, expected u8 at line 3 column 1`,
      ],
      [
        'an object',
        [file('object.json', '{"secret": [1, 2]}')],
        1,
        `${parse}invalid type: map, expected a sequence at line 1 column 1`,
      ],
      ['an empty file', [file('empty.json', '')], 1, `${parse}EOF while parsing a value at line 1 column 0`],
      [
        '63 numbers',
        [file('63.json', JSON.stringify(bytes.slice(0, 63)))],
        1,
        `${create}candidate keypair byte array is too short`,
      ],
      [
        '65 numbers',
        [file('65.json', JSON.stringify([...bytes, 7]))],
        1,
        `${create}PublicKey must be 32 bytes in length`,
      ],
      [
        "another key's public half",
        [file('mixed.json', JSON.stringify([...bytes.slice(0, 32), ...other.slice(32)]))],
        1,
        `${create}keypair bytes do not specify same pubkey as derived from their secret key`,
      ],
      // A path that may be a URL shows as velkor shows one: masked, nothing past the scheme of a
      // text the URL parser refuses; a control character makes it no plain path.
      ['a path holding a line end', ['a\nb.json'], 1, `${at('***')}No such file or directory (os error 2)`],
      [
        'a URL',
        ['http://u:SECRETPW@h/SECRETKEY'],
        1,
        `${at('http://***@h/***')}No such file or directory (os error 2)`,
      ],
      [
        'a URL missing its host',
        ['https://user:SECRETPW'],
        1,
        `${at('https://***')}No such file or directory (os error 2)`,
      ],
      ['no file', [], 2, `Error: expected one key-pair file; ${usage}`],
      ['two files', ['a.json', 'b.json'], 2, `Error: expected one key-pair file; ${usage}`],
      ['only --', ['--'], 2, `Error: expected one key-pair file; ${usage}`],
      ['an option', ['-k.json'], 2, `Error: unknown option -k.json; ${usage}`],
      ['an option holding a URL', ['--solana=https://u:SECRETPW@h/K'], 2, `Error: unknown option ***; ${usage}`],
      ['help with a file', ['--help', 'id.json'], 2, `Error: expected one key-pair file; ${usage}`],
    ];
    for (const [name, args, status, error] of rows) {
      const r = run(args, { cwd: dir, env: { HOME: dir } });
      assert.equal(r.signal, null, `${name}: ended by ${r.signal}`);
      assert.equal(r.status, status, `${name}: ${r.stderr}`);
      assert.equal(r.stdout, '', `${name}: nothing on standard output`);
      assert.equal(r.stderr, `${error}\n`, name);
    }
    // A file that cannot be read (root reads it anyway).
    if (process.getuid?.() !== 0) {
      chmodSync(join(dir, file('locked.json', JSON.stringify(bytes))), 0o000);
      const r = run(['locked.json'], { cwd: dir });
      assert.equal(r.status, 1);
      assert.equal(r.stderr, `${at('locked.json')}Permission denied (os error 13)\n`);
    }
  },

  // The path of a file it cannot read, as velkor shows a key file's.
  async paths() {
    const dir = workspace();
    for (const { path, shown, home } of keyPaths(dir)) {
      const r = run([path], { cwd: dir, env: { HOME: home } });
      assert.equal(r.status, 1, `${path}: ${r.stderr}`);
      assert.equal(r.stdout, '', path);
      assert.equal(
        r.stderr,
        `Error: Failed to read keypair file at ${shown}: No such file or directory (os error 2)\n`,
      );
    }
  },

  async 'dev-full'() {
    const dir = workspace();
    writeFileSync(join(dir, 'id.json'), JSON.stringify(keypairOf(randomBytes(32))), { mode: 0o600 });
    const full = openSync('/dev/full', 'w');
    try {
      for (const args of [['id.json'], ['--help'], ['-h']]) {
        const r = run(args, { cwd: dir, stdout: full });
        assert.equal(r.signal, null, `${args}: ended by ${r.signal}`);
        assert.equal(r.status, 1, `${args}: ${r.stderr}`);
        assert.equal(
          r.stderr,
          'Error: Failed to write to standard output: No space left on device (os error 28)\n',
          `${args}`,
        );
      }
    } finally {
      closeSync(full);
    }
  },
};

await runCase('velkor-keypair-base58', cases, testCase);
