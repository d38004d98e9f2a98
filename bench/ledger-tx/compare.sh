#!/usr/bin/env bash
# Compile + sign + serialize one system-transfer transaction: our C++ (Google Benchmark) beside
# @solana/kit in Node.js (compare.mjs), in one run; prints both figures and the ratio.
#
# Usage: bench/ledger-tx/compare.sh [build-dir]
#   Without a build directory, an optimised build is configured and built in build-release/.
#   Needs tests/node_modules (cd tests && npm ci --no-audit --no-fund).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
# shellcheck source=scripts/node-env
source "$root/scripts/node-env"
if [ $# -ge 1 ]; then
  build=$1
else
  build=$root/build-release
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELKOR_BENCH=ON >/dev/null
  cmake --build "$build" -j4 --target ledger_tx_bench >/dev/null
fi
bench="$build/bench/ledger-tx/ledger_tx_bench"

if [ ! -x "$bench" ]; then
  echo "missing $bench: build with -DVELKOR_BENCH=ON first" >&2
  exit 1
fi
if [ ! -d "$root/tests/node_modules/@solana/kit" ]; then
  echo "missing tests/node_modules: run (cd tests && npm ci --no-audit --no-fund)" >&2
  exit 1
fi

json=$(mktemp)
trap 'rm -f "$json"' EXIT
"$bench" --benchmark_filter='BM_transfer_compile_sign_serialize$' --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true --benchmark_out="$json" --benchmark_out_format=json >/dev/null 2>&1
cpp_ns=$(node -e '
  const r = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
  const m = r.benchmarks.find((b) => b.aggregate_name === "median");
  const scale = { ns: 1, us: 1e3, ms: 1e6, s: 1e9 }[m.time_unit];
  console.log((m.real_time * scale).toFixed(0));
' "$json")

node_out=$(node "$here/compare.mjs" 3)
node_ns=$(tail -n 1 <<<"$node_out")
head -n -1 <<<"$node_out"

echo "C++ compile+sign+serialize (median of 5): ${cpp_ns} ns/transaction"
echo "@solana/kit compile+sign+encode:         ${node_ns} ns/transaction"
awk -v c="$cpp_ns" -v n="$node_ns" 'BEGIN { printf "ratio (kit / C++): %.1f\n", n / c }'
