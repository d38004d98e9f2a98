#!/usr/bin/env bash
# Runs bench_bn254 (a Release build of its own under build-bench/) and the same operations on
# @noble/curves, then prints both timings and the speed-up. Needs tests/node_modules (npm ci in tests/).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${VELKOR_BENCH_BUILD:-$root/build-bench}"
# shellcheck source=scripts/node-env
source "$root/scripts/node-env"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELKOR_BENCH=ON >/dev/null
cmake --build "$build" -j4 --target bench_bn254 >/dev/null

out="$(mktemp)"
trap 'rm -f "$out"' EXIT
"$build/bench/bn254/bench_bn254" --benchmark_out="$out" --benchmark_out_format=json \
    --benchmark_repetitions=3 --benchmark_report_aggregates_only=true >&2
node "$root/bench/bn254/compare.mjs" "$out"
