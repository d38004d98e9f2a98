// velkor against the two local stand-in nodes with --cycle-interval-secs 0: its own CPU time per
// deposit cycle and per monitor-only cycle (utime + stime from /proc/<pid>/stat between two log
// lines, counted in clock ticks: each figure shows its resolution, one tick over the cycles
// measured), the wall time of a deposit beside the pauses the deposit flow itself takes, and its
// resident memory (VmRSS) after 100 and after M monitor-only cycles. Prints a table.
//
// Usage (from the repository root; needs tests/node_modules and a built velkor):
//   node bench/simulator/run.mjs [--check] [--deposits N] [--cycles M]
//   node bench/simulator/run.mjs --help
// N deposit cycles are measured (at least 1, default 20), and M monitor-only cycles (more than 100,
// default 10000: the first 100 are left out). Other arguments are refused with status 2; --check
// only checks them (run.sh asks so before it builds); --help prints what it measures, status 0.
// VELKOR_BIN names the executable (default build/tools/velkor/velkor). Every wait is bounded: a
// velkor run that prints no cycle line for STALL_S seconds, or does not end that long after its
// interrupt, is stopped with an error.
import { readFileSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { parseArgs } from 'node:util';
import { join } from 'node:path';

const USAGE = `usage: bench/simulator/run.sh [--deposits N] [--cycles M]
  N deposit cycles are measured, at least 1 (default 20), and M monitor-only cycles, more than 100
  (default 10000): CPU and memory are read after cycle 100 and after cycle M.`;
const HELP = `${USAGE}
Builds velkor (in VELKOR_BUILD_DIR, default build, configured by scripts/configure when new) and
runs it against the local stand-in nodes with --cycle-interval-secs 0, then prints a table: its
CPU time per deposit cycle and per monitor-only cycle (user + system, counted in the kernel's
clock ticks; each figure shows its resolution, one tick over the cycles measured), the wall time
of a deposit beside the pauses the deposit flow takes itself, and its resident memory after 100
and after M monitor-only cycles. The build's progress goes to standard error, the table to
standard output. Needs tests/node_modules (scripts/setup).`;

// The measured counts, or null after a usage error has been printed.
function readArguments() {
  try {
    const { values } = parseArgs({
      options: {
        check: { type: 'boolean', default: false },
        help: { type: 'boolean', short: 'h', default: false },
        deposits: { type: 'string', default: '20' },
        cycles: { type: 'string', default: '10000' },
      },
    });
    // Deposit cycles 2 to N + 1 are measured (the first sets up the connections), and monitor-only
    // cycles 101 to M + 1: each count must put its two marks on two different cycle lines.
    const count = (name, least) => {
      const text = values[name];
      const value = /^[0-9]+$/.test(text) ? Number(text) : NaN;
      if (!Number.isSafeInteger(value) || value < least)
        throw new Error(`--${name} takes a whole number of at least ${least}, not "${text}"`);
      return value;
    };
    if (values.help) return { help: true };
    return { check: values.check, deposits: count('deposits', 1), cycles: count('cycles', 101) };
  } catch (error) {
    process.stderr.write(`${error.message}\n${USAGE}\n`);
    return null;
  }
}

const args = readArguments();
if (args === null) process.exit(2);
if (args.help) {
  process.stdout.write(`${HELP}\n`);
  process.exit(0);
}
if (args.check) process.exit(0);
const { deposits, cycles } = args;
const { withLocalnet } = await import('../../tests/localnet/scenarios/harness.mjs');

const root = new URL('../..', import.meta.url).pathname;
process.env.VELKOR_BIN ??= join(root, 'build/tools/velkor/velkor');
const TICKS = Number(execFileSync('getconf', ['CLK_TCK']).toString().trim());
// What the deposit flow waits by itself when the account is there at the first read: the blocking
// second after the initialisation is sent and the flow's one-second timer after it.
const MANDATED_PAUSE_S = 2.0;
// The longest a velkor run may go without a cycle line, and the longest it may take to end after
// its interrupt: a deposit cycle takes a few seconds, a monitor-only one milliseconds.
const STALL_S = 120;
// The longest the set-up run (the minting set-up and one monitor-only cycle) may take.
const SETUP_S = 60;

//! CPU seconds (user + system) of a running process, whole clock ticks.
function cpuSeconds(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  return (Number(fields[11]) + Number(fields[12])) / TICKS; // utime, stime (fields 14, 15)
}
//! The table's value and note for a CPU time per cycle: `seconds` over `cycles`, in `unit` (`scale`
//! of them a second), to the digits its resolution gives (one clock tick between the two reads over
//! the cycles), and that resolution.
function cpuFigure(seconds, cycles, unit, scale) {
  const resolution = scale / TICKS / cycles;
  const digits = Math.min(3, Math.max(0, Math.ceil(-Math.log10(resolution))));
  const plural = cycles === 1 ? 'cycle' : 'cycles';
  return [
    `${((seconds / cycles) * scale).toFixed(digits)} ${unit}`,
    `± ${resolution.toFixed(digits)} ${unit}: one ${1000 / TICKS} ms clock tick over ${cycles} ${plural}`,
  ];
}
//! Resident memory of a running process, in KiB.
function rssKiB(pid) {
  return Number(/^VmRSS:\s+(\d+) kB$/m.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))[1]);
}
const seconds = (time) => Date.parse(time) / 1000 + Number(time.slice(23, 26)) / 1e6; // µs of the stamp

// Runs velkor until the cycle line `last` shows, reading CPU (and memory) at the cycle lines
// `first` and `last`, then interrupts it. A run that stalls is killed and named in the error.
async function measure(net, args, first, last) {
  const marks = {};
  let seen = 0; // the last cycle line so far
  let stalled = null;
  let watchdog;
  const watch = (proc, what) => {
    clearTimeout(watchdog);
    watchdog = setTimeout(() => {
      stalled = what;
      proc.kill('SIGKILL');
    }, STALL_S * 1000);
  };
  const running = net.velkor(args, {
    timeoutMs: 2 ** 31 - 1, // the longest timer; the watchdog bounds the run
    onLine: (line, handle) => {
      const cycle = /^=== Cycle (\d+) ===$/.exec(line.message ?? '');
      if (!cycle) return;
      seen = Number(cycle[1]);
      if (seen === first || seen === last) {
        const mark = { cpu: cpuSeconds(handle.proc.pid), rss: rssKiB(handle.proc.pid), time: line.time };
        marks[seen === first ? 'first' : 'last'] = mark;
      }
      if (seen === last) {
        handle.interrupt();
        watch(handle.proc, `velkor did not end within ${STALL_S} s of its interrupt at cycle ${last}`);
      } else {
        watch(
          handle.proc,
          `velkor printed no cycle line within ${STALL_S} s after cycle ${seen}, on its way to ${last}`,
        );
      }
    },
  });
  watch(running.proc, `velkor printed no cycle line within ${STALL_S} s of its start`);
  const run = await running.finally(() => clearTimeout(watchdog));
  if (stalled) throw new Error(`${stalled}:\n${run.describe()}`);
  if (!marks.last) throw new Error(`velkor ended after cycle ${seen}, before cycle ${last}:\n${run.describe()}`);
  if (run.status !== 0)
    throw new Error(`velkor ended with status ${run.status} after its interrupt:\n${run.describe()}`);
  return { run, marks };
}

const rows = [];
await withLocalnet({}, async (net) => {
  const setup = await net.velkor(
    ['--init-minting', '--monitor-only', '--max-cycles', '1', '--cycle-interval-secs', '0'],
    { timeoutMs: SETUP_S * 1000 },
  );
  if (setup.timedOut) throw new Error(`the set-up run did not end within ${SETUP_S} s:\n${setup.describe()}`);
  if (setup.status !== 0) throw new Error(`set-up failed:\n${setup.describe()}`);

  // Deposit cycles: one deposit each; the first cycle (first top-up, first connections) is left out.
  const d = await measure(
    net,
    ['--deposits-per-cycle', '1', '--cycle-interval-secs', '0', '--max-cycles', '0'],
    2,
    2 + deposits,
  );
  const cpuDeposits = d.marks.last.cpu - d.marks.first.cpu;
  const cpuPerDeposit = cpuDeposits / deposits;
  const wallPerCycle = (seconds(d.marks.last.time) - seconds(d.marks.first.time)) / deposits;
  const lines = d.run.lines.filter((l) => l.message !== undefined);
  const walls = [];
  for (let i = 0; i < lines.length; i++) {
    if (lines[i].message !== 'Performing deposit 1 of 1...') continue;
    const end = lines.slice(i).find((l) => /^ {2}(SUCCESS|FAILED|ERROR)/.test(l.message));
    if (end?.message.startsWith('  SUCCESS')) walls.push(seconds(end.time) - seconds(lines[i].time));
  }
  const counted = walls.slice(1, 1 + deposits);
  const wallPerDeposit = counted.reduce((a, b) => a + b, 0) / counted.length;
  rows.push(['deposit cycles measured (1 deposit each)', `${deposits}`, '']);
  rows.push(['wall time per deposit (flow start to SUCCESS)', `${wallPerDeposit.toFixed(3)} s`, '']);
  rows.push([
    '  of it, pauses the deposit flow mandates',
    `${MANDATED_PAUSE_S.toFixed(3)} s`,
    '1 s blocking + 1 s timer',
  ]);
  rows.push(['  of it, calls and confirmations', `${(wallPerDeposit - MANDATED_PAUSE_S).toFixed(3)} s`, '']);
  rows.push(['wall time per deposit cycle', `${wallPerCycle.toFixed(3)} s`, '']);
  rows.push(['velkor CPU per deposit cycle', ...cpuFigure(cpuDeposits, deposits, 'ms', 1e3)]);
  const shareResolution = (1 / TICKS / deposits / wallPerDeposit) * 100;
  rows.push([
    'velkor CPU / deposit wall time',
    `${((cpuPerDeposit / wallPerDeposit) * 100).toFixed(3)} %`,
    `< 1 % (± ${shareResolution.toFixed(3)} %)`,
  ]);

  // Monitor-only cycles: CPU and memory between cycle 101 (100 done) and cycle M + 1 (M done).
  const m = await measure(net, ['--monitor-only', '--cycle-interval-secs', '0', '--max-cycles', '0'], 101, cycles + 1);
  const wallPerMonitor = (seconds(m.marks.last.time) - seconds(m.marks.first.time)) / (cycles - 100);
  rows.push([
    'velkor CPU per monitor-only cycle',
    ...cpuFigure(m.marks.last.cpu - m.marks.first.cpu, cycles - 100, 'µs', 1e6),
  ]);
  rows.push(['wall time per monitor-only cycle', `${(wallPerMonitor * 1000).toFixed(2)} ms`, '']);
  rows.push(['VmRSS after 100 monitor-only cycles', `${(m.marks.first.rss / 1024).toFixed(2)} MiB`, '']);
  rows.push([`VmRSS after ${cycles} monitor-only cycles`, `${(m.marks.last.rss / 1024).toFixed(2)} MiB`, '']);
  const growth = (m.marks.last.rss - m.marks.first.rss) / 1024;
  rows.push(['VmRSS growth', `${growth.toFixed(2)} MiB`, '< 1 MiB']);
});

const widths = [0, 1, 2].map((c) =>
  Math.max(...rows.map((r) => r[c].length), ['measure', 'value', 'goal / note'][c].length),
);
const line = (r) => `| ${r.map((v, i) => v.padEnd(widths[i])).join(' | ')} |`;
console.log(`velkor ${process.env.VELKOR_BIN} against the local stand-ins, --cycle-interval-secs 0`);
console.log(line(['measure', 'value', 'goal / note']));
console.log(line(widths.map((w) => '-'.repeat(w))));
for (const r of rows) console.log(line(r));
