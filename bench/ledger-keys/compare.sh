#!/usr/bin/env bash
# Runs ledger_keys_bench and compare.mjs (@solana/kit on the same inputs) and prints, per operation,
# the time of each and how many times faster the C++ side is.
# Usage: bench/ledger-keys/compare.sh [build-dir]   (default: build-bench, configured as Release and
# built here; needs tests/node_modules)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build-bench}
# shellcheck source=scripts/node-env
source "$root/scripts/node-env"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELKOR_BENCH=ON >/dev/null
fi
cmake --build "$build" --target ledger_keys_bench -j4 >/dev/null
bench="$build/bench/ledger-keys/ledger_keys_bench"
[ -d "$root/tests/node_modules/@solana/kit" ] || { echo "run: (cd tests && npm ci)" >&2; exit 1; }

cpp_json=$(mktemp)
trap 'rm -f "$cpp_json"' EXIT
"$bench" --benchmark_format=json --benchmark_min_time=0.5 >"$cpp_json"
js_json=$(node "$here/compare.mjs")

node - "$cpp_json" "$js_json" <<'JS'
const fs = require('node:fs');
const cpp = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
const js = JSON.parse(process.argv[3]);
const scale = { ns: 1, us: 1e3, ms: 1e6, s: 1e9 };
const pad = (s, n) => String(s).padEnd(n);
console.log(`${pad('operation', 36)}${pad('C++ ns/op', 14)}${pad('kit ns/op', 14)}kit/C++`);
for (const b of cpp.benchmarks) {
    const ns = b.real_time * scale[b.time_unit];
    const other = js[b.name];
    const ratio = other === undefined ? '-' : (other / ns).toFixed(1) + 'x';
    console.log(`${pad(b.name, 36)}${pad(ns.toFixed(1), 14)}${pad(other === undefined ? '-' : other.toFixed(1), 14)}${ratio}`);
}
JS
