#!/usr/bin/env bash
# scripts/run-local with options after "--" that the script also passes itself: the given values
# replace the script's (no option reaches velkor twice), an absolute VELKOR_BUILD_DIR is used as it
# is, and a given Solana URL, as "--solana-rpc-url URL" or "--solana-rpc-url=URL", replaces the
# script's Solana stand-in. Checked from the records of a Solana stand-in this test starts: the
# payer's airdrop and every deposit transfer went there. Each case also checks the closing list:
# it names only files of the run folder that exist.
# Usage: run_local_test.sh <repository root> <absolute build dir> <case>
#   separate  the Solana URL as the value after the option, a 2 x 2 deposit run
#   equals    the Solana URL after "=", a 2 x 2 deposit run
#   failed    a first run that fails (a key-pair file that does not exist): run-local ends with its
#             status, velkor's error is in e2e.log, no deposit run and no cycles.log
set -euo pipefail
root=$1
build_dir=$2
case=$3
# shellcheck source=scripts/node-env
source "$root/scripts/node-env"
# run-local installs what scripts/setup --check finds missing; a test installs nothing.
bash "$root/scripts/setup" --check || { echo "SKIPPED: scripts/setup has something to install"; exit 77; }

work=$(mktemp -d)
node_pid=
cleanup() {
  [ -z "$node_pid" ] || kill "$node_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAILED: $1"
  cat "$work/run.out"
  exit 1
}

# Runs scripts/run-local with the options given; sets status and run (the run folder).
run_local() {
  status=0
  TMPDIR=$work VELKOR_BUILD_DIR=$build_dir bash "$root/scripts/run-local" -- "$@" >"$work/run.out" 2>&1 || status=$?
  run=$(sed -n 's/.*run folder: //p' "$work/run.out")
  [ -d "$run" ] || fail "no run folder named"
}

# The files of the closing list ("  a.log, b.log    what they hold" after its heading), one a line.
listed() {
  awk -F'  +' 'found && /^  / { gsub(/, /, "\n", $2); print $2 } /^Logs and records are in / { found = 1 }' "$work/run.out"
}

# check_list <pattern> <file>...: every file the closing list names exists, the list names each
# <file>, and none that matches <pattern>.
check_list() {
  local unlisted=$1 names file
  shift
  names=$(listed)
  [ -n "$names" ] || fail "no closing list"
  for file in $names; do [ -e "$run/$file" ] || fail "the closing list names $file, which does not exist"; done
  for file in "$@"; do grep -qx "$file" <<<"$names" || fail "the closing list does not name $file"; done
  if grep -q "$unlisted" <<<"$names"; then fail "the closing list names $unlisted"; fi
}

if [ "$case" = failed ]; then
  run_local --zelora-keypair "$work/missing.json"
  [ "$status" -eq 1 ] || fail "run-local exited $status, expected velkor's 1"
  grep -q "^Error: " "$run/e2e.log" || fail "velkor's standard error is not in e2e.log"
  [ ! -e "$run/cycles.log" ] || fail "the deposit run started after a failed first run"
  check_list cycles.log e2e.log solana-node.log zelora-node.log solana-node.jsonl zelora-node.jsonl
  echo "run-local: a failed first run ends the script with its status; the list names what exists"
  exit 0
fi

node "$root/tests/localnet/solana-node/main.mjs" --port 0 --record "$work/solana.jsonl" >"$work/solana.out" 2>"$work/solana.log" &
node_pid=$!
for _ in $(seq 1 300); do
  [ -s "$work/solana.out" ] && break
  kill -0 "$node_pid" 2>/dev/null || { cat "$work/solana.log"; exit 1; }
  sleep 0.1
done
url=$(node -e 'console.log(JSON.parse(require("fs").readFileSync(process.argv[1], "utf8").split("\n")[0]).listening)' "$work/solana.out")

case $case in
  separate) run_local --deposits-per-cycle 2 --max-cycles 2 --cycle-interval-secs=1 --solana-rpc-url "$url" ;;
  equals) run_local --deposits-per-cycle 2 --max-cycles=2 --cycle-interval-secs 1 --solana-rpc-url="$url" ;;
  *)
    echo "unknown case $case"
    exit 2
    ;;
esac
[ "$status" -eq 0 ] || fail "run-local exited $status"
[ ! -e "$run/solana-node.jsonl" ] || fail "the script started a Solana stand-in of its own"
grep -q "Solana RPC: $url" "$run/e2e.log" || fail "velkor's first run did not use the given Solana node"
grep -q "Deposits: 4/4 successful" "$run/cycles.log" || fail "the cycles did not make 2 x 2 deposits"
check_list solana-node e2e.log cycles.log zelora-node.log zelora-node.jsonl

# The payer's 100 SOL airdrop and 1 + 2 x 2 deposit transfers of 0.001 SOL from it, all on our node.
node - "$work/solana.jsonl" <<'JS' || fail "the records of the given Solana node"
const fs = require("fs");
const records = fs.readFileSync(process.argv[2], "utf8").trim().split("\n").map(JSON.parse);
const transfers = records.filter((r) => r.kind === "transaction" && r.err === null).flatMap((r) => r.transfers);
const airdrops = transfers.filter((t) => t.from === null && t.lamports === "100000000000");
if (airdrops.length !== 1) throw new Error(`airdrops: ${JSON.stringify(airdrops)}`);
const payer = airdrops[0].to;
const deposits = transfers.filter((t) => t.from === payer && t.lamports === "1000000");
if (deposits.length !== 5) throw new Error(`deposit transfers: ${deposits.length}, expected 5`);
JS
echo "run-local ($case): options after -- replaced the script's; 5 deposits on the given Solana node"
