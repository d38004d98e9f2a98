#!/usr/bin/env bash
# Builds velkor (RelWithDebInfo, build/ unless VELKOR_BUILD_DIR says otherwise) and runs the
# simulator benchmark against the local stand-in nodes. Arguments go to run.mjs
# (--deposits N, --cycles M). Needs tests/node_modules (npm ci in tests/).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${VELKOR_BUILD_DIR:-$root/build}"
# shellcheck source=scripts/node-env
source "$root/scripts/node-env"
[ -f "$build/CMakeCache.txt" ] || cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELKOR_BENCH=OFF >/dev/null
cmake --build "$build" --target velkor -j4 >/dev/null
VELKOR_BIN="$build/tools/velkor/velkor" exec node "$root/bench/simulator/run.mjs" "$@"
