#!/usr/bin/env bash
# scripts/run-local with options after "--" that the script also passes itself: the given values
# replace the script's (no option reaches velkor twice), an absolute VELKOR_BUILD_DIR is used as it
# is, and a given Solana URL replaces the script's Solana stand-in. Checked from the records of a
# Solana stand-in this test starts: the payer's airdrop and every deposit transfer went there.
# Usage: run_local_test.sh <repository root> <absolute build dir>
set -euo pipefail
root=$1
build_dir=$2
[ -d "$root/tests/node_modules/litesvm" ] || { echo "SKIPPED: npm packages missing (npm ci in tests/)"; exit 77; }

work=$(mktemp -d)
node_pid=
cleanup() {
  [ -z "$node_pid" ] || kill "$node_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

node "$root/tests/localnet/solana-node/main.mjs" --port 0 --record "$work/solana.jsonl" >"$work/solana.out" 2>"$work/solana.log" &
node_pid=$!
for _ in $(seq 1 300); do
  [ -s "$work/solana.out" ] && break
  kill -0 "$node_pid" 2>/dev/null || { cat "$work/solana.log"; exit 1; }
  sleep 0.1
done
url=$(node -e 'console.log(JSON.parse(require("fs").readFileSync(process.argv[1], "utf8").split("\n")[0]).listening)' "$work/solana.out")

status=0
TMPDIR=$work VELKOR_BUILD_DIR=$build_dir bash "$root/scripts/run-local" -- --deposits-per-cycle 2 --max-cycles 2 \
  --cycle-interval-secs 1 --solana-rpc-url "$url" >"$work/run.out" 2>&1 || status=$?
fail() {
  echo "FAILED: $1"
  cat "$work/run.out"
  exit 1
}
[ "$status" -eq 0 ] || fail "run-local exited $status"

run=$(sed -n 's/.*run folder: //p' "$work/run.out")
[ -d "$run" ] || fail "no run folder named"
[ ! -e "$run/solana-node.jsonl" ] || fail "the script started a Solana stand-in of its own"
grep -q "Deposits: 4/4 successful" "$run/cycles.log" || fail "the cycles did not make 2 x 2 deposits"

# The payer's 100 SOL airdrop and 1 + 2 x 2 deposit transfers of 0.001 SOL from it, all on our node.
node - "$work/solana.jsonl" "$run/solana-payer.json" <<'JS' || fail "the records of the given Solana node"
const fs = require("fs");
const records = fs.readFileSync(process.argv[2], "utf8").trim().split("\n").map(JSON.parse);
const transfers = records.filter((r) => r.kind === "transaction" && r.err === null).flatMap((r) => r.transfers);
const airdrops = transfers.filter((t) => t.from === null && t.lamports === "100000000000");
if (airdrops.length !== 1) throw new Error(`airdrops: ${JSON.stringify(airdrops)}`);
const payer = airdrops[0].to;
const deposits = transfers.filter((t) => t.from === payer && t.lamports === "1000000");
if (deposits.length !== 5) throw new Error(`deposit transfers: ${deposits.length}, expected 5`);
JS
echo "run-local: options after -- replaced the script's; 5 deposits on the given Solana node"
