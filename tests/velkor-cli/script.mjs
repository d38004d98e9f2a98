// What the scripts of this folder share: each is run as `node <script> <binary> <case>` and runs
// one case of its table against that binary, in folders of its own.

import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

// The binary (an absolute path) and the case named on the command line; without both, `usage` on
// standard error and status 64.
export function commandLine(usage) {
  const [binaryArg, testCase] = process.argv.slice(2);
  if (!binaryArg || !testCase) {
    console.error(usage);
    process.exit(64);
  }
  return { binary: resolve(binaryArg), testCase };
}

// Runs `cases[testCase]`: "<name> <case>: ok" after it, else the error and status 1 (64 for a case
// that is not in the table).
export async function runCase(name, cases, testCase) {
  const body = cases[testCase];
  if (!body) {
    console.error(`unknown case ${testCase}`);
    process.exit(64);
  }
  try {
    await body();
    console.log(`${name} ${testCase}: ok`);
  } catch (error) {
    console.error(error);
    process.exit(1);
  }
}

// A new folder under the system's temporary folder, removed at exit.
export function workspace(prefix) {
  const dir = mkdtempSync(join(tmpdir(), prefix));
  process.on('exit', () => rmSync(dir, { recursive: true, force: true }));
  return dir;
}

// Key-file paths as a read error shows them, for runs in `dir`: { path, shown, home }, with `home`
// the HOME to run with (a folder with a blank). Each path names no file; the folders are made here.
// A path whose folder exists shows whole, whatever it holds; one whose folder does not may be a
// mistyped URL and shows masked as one.
export function keyPaths(dir) {
  const home = join(dir, 'my home');
  for (const folder of ['keys', 'my keys', '50%', 'my home']) mkdirSync(join(dir, folder));
  return [
    ['keys/missing.json', 'keys/missing.json'],
    [join(dir, 'my keys', 'payer.json'), join(dir, 'my keys', 'payer.json')],
    ['~/k.json', join(home, 'k.json')],
    [join(dir, 'a:b.json'), join(dir, 'a:b.json')],
    [join(dir, '50%', 'p.json'), join(dir, '50%', 'p.json')],
    ['localhost/v2/KEY', 'localhost/***'],
    ['http://u:PW@h/k.json', 'http://***@h/***'],
  ].map(([path, shown]) => ({ path, shown, home }));
}
