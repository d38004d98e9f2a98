#!/usr/bin/env bash
# Builds velkor and runs the simulator benchmark (run.mjs) against the local stand-in nodes.
# Usage: bench/simulator/run.sh [--deposits N] [--cycles M]
#        bench/simulator/run.sh --help   (what it measures, on standard output; nothing built)
#   N deposit cycles are measured, at least 1 (default 20), and M monitor-only cycles, more than
#   100 (default 10000). Arguments it cannot measure are refused with status 2 before anything is
#   built. CPU times are counted in clock ticks; the table shows each one's resolution.
#   VELKOR_BUILD_DIR chooses the build folder (default: build; relative to the repository root
#   unless absolute). A folder not yet configured is configured by scripts/configure, as
#   scripts/test and scripts/run-local configure it, so that they build on what this built. The
#   build's progress goes to standard error, the table to standard output. Needs tests/node_modules
#   (npm ci in tests/).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
# shellcheck source=scripts/node-env
source "$root/scripts/node-env"
for arg in "$@"; do
  case $arg in --help | -h) exec node "$root/bench/simulator/run.mjs" --help ;; esac
done
node "$root/bench/simulator/run.mjs" --check "$@"
build=${VELKOR_BUILD_DIR:-build}
case $build in /*) ;; *) build="$root/$build" ;; esac
[ -f "$build/CMakeCache.txt" ] || bash "$root/scripts/configure" "$build" >&2
echo "Building velkor in $build" >&2
cmake --build "$build" --target velkor -j4 >&2
VELKOR_BIN="$build/tools/velkor/velkor" exec node "$root/bench/simulator/run.mjs" "$@"
