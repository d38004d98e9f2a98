#!/usr/bin/env bash
# scripts/run-local with options after "--" that the script also passes itself: the given values
# replace the script's (no option reaches velkor twice), an absolute VELKOR_BUILD_DIR is used as it
# is, and a given Solana URL, as "--solana-rpc-url URL" or "--solana-rpc-url=URL", replaces the
# script's Solana stand-in. Checked from the records of a Solana stand-in this test starts: the
# payer's airdrop and every deposit transfer went there. Each run also checks the closing list:
# it names only files of the run folder that hold something.
# Usage: run_local_test.sh <repository root> <absolute build dir> <case>
#   separate     the Solana URL as the value after the option, a 2 x 2 deposit run
#   equals       the Solana URL after "=", a 2 x 2 deposit run
#   credentials  the Solana URL with user information and a query: the script, its tools and velkor
#                print it masked alike and nowhere in clear, and the airdrop and the Zelora
#                stand-in's deposit checks reach the node through it
#   airdrop      the same URL, and the node refuses the airdrop: the tool's error is one line, the
#                URL masked, and the closing list still names what the run folder holds
#   refused-url  a Solana URL the URL parsers refuse: the script and its airdrop tool show nothing
#                past its scheme, and the password is nowhere in the output or the run folder
#   failed       a first run that fails (a key-pair file that does not exist): run-local ends with
#                its status, velkor's error is in e2e.log, no deposit run and no cycles.log
#   interrupt    Ctrl+C, as a terminal sends it to the script's process group, while the first
#                deposit of the cycles waits for its Solana confirmation: the deposit still reaches
#                the script's own Zelora node, velkor prints its final statistics, and only then
#                does the script stop the nodes and end with 130
#   terminate    the same with SIGTERM to the script alone and no cycle limit: the script hands it
#                on to velkor, which ends after that cycle; status 143
#   hangup       the same with SIGHUP to the script alone; status 129
#   killed       SIGKILL of the script alone once the cycles run, without a cycle limit: both
#                stand-in nodes and velkor end by themselves
#   killed-group SIGKILL of the script's whole process group, as a test time-out sends it: the same
#   killed-ignored  SIGKILL of the script alone, started with SIGTERM ignored, then with SIGINT,
#                SIGTERM and SIGHUP ignored: the nodes end, and velkor ends too, running no further
#                cycle against them, and so does tee
#   signals-setup, signals-e2e, signals-wait, signals-deposit  runs of two and three stop signals
#                (Ctrl+C twice and three times to the process group, SIGTERM or SIGHUP to the script,
#                mixed kinds) at gaps of none, 0.3 s and 1 s, and the second once velkor has ended:
#                while the stand-ins start, during the set-up run, in the wait between cycles, and
#                while the cycles' deposit waits for its confirmation (CTest runs each phase twice).
#                The script ends with the first signal's status and nothing of the run is left
#   exported     the run's settings exported with other values (MINTER_AUTHORITY_KEYPAIR,
#                SOLANA_BANK_PROGRAM_ID, the node URLs and key pairs): the run takes its own
#   proxy        http_proxy, https_proxy and all_proxy exported, naming a proxy that is not there:
#                the requests for the script's own stand-ins go to them directly
#   proxy-given  the same with a recording proxy of the test's, and the test's Solana node given on
#                a port fetch() calls bad: velkor, the airdrop and the Zelora stand-in's look-ups
#                reach it through the proxy, the Zelora stand-in (then on 127.0.0.2) directly
#   builds       the build step asks for velkor and velkor-keypair-base58
#   help         --help prints what the script does and exits 0 without building; a stray argument
#                exits 2 with the usage line and names the argument, a value in it masked
#   no-scheme    a node URL given without a scheme, or with one other than http and https: one line
#                naming the option and the URL, masked, status 2, nothing built, no run folder
#   silent       a Solana node given that takes connections and never answers: with
#                LOCALNET_REQUEST_TIMEOUT_MS lowered, the airdrop ends at its time-out with one line
#                and the script with 1; with it far off, SIGTERM to the script and Ctrl+C to its group
#                while the airdrop waits end the script at once with 143 and 130
#   signals-early  SIGINT (and SIGTERM, SIGHUP) to the script and to its group at instants before
#                the run folder holds anything, each reached by a stand-in command first in PATH
#                (held-command.sh) that holds there until the test lets it go: the script's first
#                command (dirname), setup --check (dpkg-query), the build (cmake), before and after
#                the real command, and the lifeline (mkfifo, the run folder made and still empty):
#                the signal's status, no run folder left, and for the empty one the line saying so
#   recipe       the hand run of docs/stand-ins.md, its code block run as it stands: velkor's
#                end-to-end test passes against the two stand-ins, and both stand-ins end
set -euo pipefail
root=$1
build_dir=$2
case=$3
# shellcheck source=scripts/node-env
source "$root/scripts/node-env"

work=$(mktemp -d)
node_pid=
proxy_pid=
silent_pid=
script_pid=
cleanup() {
  # A run-local still running after a failure: SIGTERM lets it stop its nodes once velkor has ended,
  # which the test's Solana node lets happen by no longer holding confirmations.
  if [ -n "$script_pid" ]; then
    control '{"holdConfirmations":false}' >/dev/null 2>&1 || true
    kill -TERM -- "-$script_pid" 2>/dev/null || true
    wait "$script_pid" 2>/dev/null || true
  fi
  [ -z "$node_pid" ] || kill "$node_pid" 2>/dev/null || true
  [ -z "$proxy_pid" ] || kill "$proxy_pid" 2>/dev/null || true
  [ -z "$silent_pid" ] || kill "$silent_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAILED: $1"
  cat "$work/run.out"
  exit 1
}

if [ "$case" = help ]; then
  status=0
  VELKOR_BUILD_DIR=$work/build bash "$root/scripts/run-local" --help >"$work/run.out" 2>"$work/run.err" || status=$?
  [ "$status" -eq 0 ] || fail "run-local --help exited $status"
  [ ! -s "$work/run.err" ] || fail "run-local --help wrote to standard error: $(cat "$work/run.err")"
  grep -q '^Usage: scripts/run-local \[-- <more velkor options>\]' "$work/run.out" || fail "no usage line"
  for what in "stand-in nodes" "Ctrl+C" VELKOR_BUILD_DIR no_proxy; do
    grep -q "$what" "$work/run.out" || fail "--help does not mention $what"
  done
  [ ! -e "$work/build" ] || fail "run-local --help configured a build folder"
  status=0
  VELKOR_BUILD_DIR=$work/build bash "$root/scripts/run-local" --max-cycles 1 >"$work/run.out" 2>"$work/run.err" || status=$?
  [ "$status" -eq 2 ] || fail "run-local with a stray argument exited $status, expected 2"
  [ ! -s "$work/run.out" ] || fail "run-local with a stray argument wrote to standard output"
  grep -qx 'usage: scripts/run-local \[-- <velkor options>\]' "$work/run.err" || fail "no usage line on standard error"
  # The stray argument is named; a value that may hold a URL's secrets is not.
  stray_argument() {
    status=0
    VELKOR_BUILD_DIR=$work/build bash "$root/scripts/run-local" "$1" >"$work/run.out" 2>"$work/run.err" || status=$?
    [ "$status" -eq 2 ] || fail "run-local $1 exited $status, expected 2"
    grep -qxF "scripts/run-local: unexpected argument '$2'; velkor's options go after \"--\"" "$work/run.err" ||
      fail "run-local $1 does not name the argument as '$2': $(cat "$work/run.err")"
  }
  stray_argument --max-cycles --max-cycles
  stray_argument --bogus --bogus
  stray_argument --solana-rpc-url=http://u:SECRETPW@127.0.0.1:1/KEY '--solana-rpc-url=***'
  stray_argument http://u:SECRETPW@127.0.0.1:1/KEY '***'
  stray_argument $'--x\e[2J' '***'
  echo "run-local --help: what it does, status 0; a stray argument: named, the usage line, status 2"
  exit 0
fi

# run-local installs what scripts/setup --check finds missing; a test installs nothing.
bash "$root/scripts/setup" --check || { echo "SKIPPED: scripts/setup has something to install"; exit 77; }

if [ "$case" = builds ]; then
  # A cmake in front of the real one records what run-local asks it to do and fails, which ends the
  # script there; the build folder is configured, so that is the build.
  mkdir "$work/bin"
  printf '#!/bin/sh\nprintf "%%s\\n" "$*" >>"%s/cmake.args"\nexit 3\n' "$work" >"$work/bin/cmake"
  chmod +x "$work/bin/cmake"
  status=0
  PATH=$work/bin:$PATH VELKOR_BUILD_DIR=$build_dir bash "$root/scripts/run-local" >"$work/run.out" 2>&1 || status=$?
  [ "$status" -eq 3 ] || fail "run-local exited $status, expected the build's 3"
  grep -qx -- "--build $build_dir --target velkor velkor-keypair-base58 --parallel [0-9]*" "$work/cmake.args" ||
    fail "run-local did not build velkor and velkor-keypair-base58: $(cat "$work/cmake.args")"
  echo "run-local: builds velkor and velkor-keypair-base58"
  exit 0
fi

# The run folder once the script has named it; fails before that.
run_folder() {
  run=$(sed -n 's/.*run folder: //p' "$work/run.out")
  [ -n "$run" ]
}

# Runs scripts/run-local with the options given; sets status and run (the run folder).
run_local() {
  status=0
  TMPDIR=$work VELKOR_BUILD_DIR=$build_dir bash "$root/scripts/run-local" -- "$@" >"$work/run.out" 2>&1 || status=$?
  run_folder && [ -d "$run" ] || fail "no run folder named"
}

# The files of the closing list ("  a.log, b.log    what they hold" after its heading), one a line.
listed() {
  awk -F'  +' 'found && /^  / { gsub(/, /, "\n", $2); print $2 } /^Logs, records and keys are in / { found = 1 }' "$work/run.out"
}

# check_list <pattern> <file>...: every file the closing list names holds something, the list names
# each <file>, and none that matches <pattern>.
check_list() {
  local unlisted=$1 names file
  shift
  names=$(listed)
  [ -n "$names" ] || fail "no closing list"
  for file in $names; do [ -s "$run/$file" ] || fail "the closing list names $file, which is empty or missing"; done
  for file in "$@"; do grep -qx "$file" <<<"$names" || fail "the closing list does not name $file"; done
  if grep -q "$unlisted" <<<"$names"; then fail "the closing list names $unlisted"; fi
}

if [ "$case" = failed ]; then
  run_local --zelora-keypair "$work/missing.json"
  [ "$status" -eq 1 ] || fail "run-local exited $status, expected velkor's 1"
  grep -q "^Error: " "$run/e2e.log" || fail "velkor's standard error is not in e2e.log"
  [ ! -e "$run/cycles.log" ] || fail "the deposit run started after a failed first run"
  # The nodes wrote no diagnostics: their empty .log files are left out.
  check_list 'cycles.log\|node\.log' e2e.log solana-node.jsonl solana-node.out zelora-node.out
  echo "run-local: a failed first run ends the script with its status; the list names what holds something"
  exit 0
fi

# A Solana URL the URL parsers refuse (a password where the "@host" is missing, read as a port):
# the script's line and the airdrop tool's error show nothing past its scheme, and no byte of the
# password is in the script's output or the run folder.
if [ "$case" = refused-url ]; then
  run_local --solana-rpc-url 'https://user:SECRETPW'
  [ "$status" -eq 1 ] || fail "run-local exited $status, expected the airdrop's 1"
  grep -q '^Solana node: https://\*\*\*   Zelora node: ' "$work/run.out" || fail "the script's first line does not show https://***"
  grep -q '^rpc.mjs: requestAirdrop at https://\*\*\*: ' "$work/run.out" || fail "the airdrop's error does not show https://***"
  if grep -rlE 'SECRET|ECRETP' "$work/run.out" "$run"; then fail "the password shows in clear"; fi
  echo "run-local (refused URL): nothing past the scheme of a URL the parsers refuse, in the script's lines and its tools' errors"
  exit 0
fi

# POST /control to the test's Solana node.
control() {
  node --input-type=module - "$url" "$1" <<'JS'
const [url, body] = process.argv.slice(2);
const res = await fetch(new URL("/control", url), { method: "POST", body });
if (res.status !== 200) throw new Error(await res.text());
JS
}

# The signature of the cycles' deposit transfer once it landed on the test's Solana node after the
# armed control took effect and velkor asked for its status; fails before that.
waiting_transfer() {
  node - "$work/solana.jsonl" <<'JS'
const fs = require("fs");
// The lines so far; one the node is still writing is left for the next look.
const records = fs.readFileSync(process.argv[2], "utf8").split("\n").slice(0, -1).map(JSON.parse);
const after = records.slice(records.findIndex((r) => r.kind === "control" && r.on === "getHealth") + 1 || records.length);
const tx = after.find((r) => r.kind === "transaction" && (r.transfers ?? []).some((t) => t.from !== null && t.lamports === "1000000"));
if (!tx) process.exit(1);
const asked = (r) => r.kind === "request" && r.method === "getSignatureStatuses" && r.params[0].includes(tx.signature);
if (!after.some(asked)) process.exit(1);
console.log(tx.signature);
JS
}

# eventually <what> <command>...: runs the command until it succeeds; fails once run-local has ended.
eventually() {
  local what=$1
  shift
  until "$@"; do
    kill -0 "$script_pid" 2>/dev/null || fail "run-local ended before $what"
    sleep 0.1
  done
}

# Starts scripts/run-local in the background with the options given, in a process group of its own,
# as a shell with job control starts a command, with SIGINT at its default (a plain background job
# of this script would have it ignored) and the signals of $ignored (none by default) ignored, and
# the variables of run_env (NAME=value, none by default) set; sets script_pid, which is also the
# group's id. Its run folder goes into $runs (default: the work folder).
ignored=
run_env=()
start_run_local() {
  # The output of a run before must not be read for this one's before the new one replaced it.
  rm -f "$work/run.out"
  set -m
  env "${run_env[@]}" TMPDIR="${runs:-$work}" VELKOR_BUILD_DIR="$build_dir" IGNORED="$ignored" bash -c \
    '[ -z "$IGNORED" ] || trap "" $IGNORED; exec bash "$0" -- "$@"' "$root/scripts/run-local" "$@" >"$work/run.out" 2>&1 &
  script_pid=$!
  set +m
}

# The stop cases: <signal> <status> <target> [<more options>]. A stop signal to <target> ("group":
# the script's process group, as a terminal sends Ctrl+C; "script": the script alone, as kill sends
# it) while the first deposit of the cycles waits for its Solana confirmation. The test's Solana
# node holds back confirmations from the start-up health check of the cycles' run on: each velkor
# run asks for Solana's health once, at start-up, so the second call is the cycles' run's.
stop() {
  local signal=$1 expected=$2 target=$3
  shift 3
  control '{"on":{"method":"getHealth","count":2,"when":"before","control":{"holdConfirmations":true}}}' ||
    fail "arming the Solana node"
  start_run_local --solana-rpc-url "$url" "$@"
  eventually "the cycles' deposit waited for its confirmation" waiting_transfer >/dev/null
  local transfer
  transfer=$(waiting_transfer)
  run_folder || fail "no run folder named"
  if [ "$target" = group ]; then kill -s "$signal" -- "-$script_pid"; else kill -s "$signal" "$script_pid"; fi
  eventually "velkor took the $signal" grep -q "Received shutdown signal" "$run/cycles.log"
  control '{"holdConfirmations":false}' || fail "releasing the Solana node's confirmations"
  status=0
  wait "$script_pid" || status=$?
  script_pid=
  [ "$status" -eq "$expected" ] || fail "run-local exited $status after SIG$signal, expected $expected"

  # After the signal: the deposit's success, then the final statistics as velkor's last line.
  local signalled success final
  signalled=$(grep -n "Received shutdown signal" "$run/cycles.log" | cut -d: -f1 || true)
  success=$(grep -n "  SUCCESS: 1000000 lamports" "$run/cycles.log" | cut -d: -f1 || true)
  final=$(grep -n "  FINAL STATISTICS" "$run/cycles.log" | cut -d: -f1 || true)
  [ -n "$success" ] && [ "$success" -gt "$signalled" ] || fail "the deposit did not succeed after the signal"
  [ -n "$final" ] && [ "$final" -gt "$success" ] || fail "no final statistics after the deposit"
  tail -n 1 "$run/cycles.log" | grep -q "Deposits: 1/1 successful" || fail "the last line is not the statistics of 1/1"
  if grep -q "=== Cycle 2 ===" "$run/cycles.log"; then fail "a second cycle started after SIG$signal"; fi
  # The script's own Zelora node took the deposit: it still ran when velkor submitted it.
  node - "$run/zelora-node.jsonl" "$transfer" <<'JS' || fail "the Zelora node's record of the deposit"
const fs = require("fs");
const [file, signature] = process.argv.slice(2);
const records = fs.readFileSync(file, "utf8").trim().split("\n").map(JSON.parse);
const taken = records.filter((r) => r.kind === "crossChain" && r.method === "submitCrossChainDeposit" && r.signature === signature);
if (taken.length !== 1 || taken[0].status !== "Submitted") throw new Error(JSON.stringify(taken));
JS
  check_list 'solana-node\|node\.log' e2e.log cycles.log zelora-node.jsonl
  echo "run-local ($case): SIG$signal to the $target during a deposit: it reached Zelora, final statistics, status $expected"
}

# The status a stop signal ends the script with.
status_of() {
  case $1 in INT) echo 130 ;; TERM) echo 143 ;; HUP) echo 129 ;; esac
}

# send <target> <signal>: to the script's process group ("group", as a terminal sends Ctrl+C) or to
# the script alone ("script"); one that finds the script ended is no fault.
send() {
  if [ "$1" = group ]; then kill -s "$2" -- "-$script_pid" 2>/dev/null || true; else kill -s "$2" "$script_pid" 2>/dev/null || true; fi
}

# The run folder in $runs once it is made; fails before that.
made_run() {
  run=$(find "$runs" -maxdepth 1 -name 'velkor-run.*' -print -quit)
  [ -n "$run" ]
}

# Whether velkor asked for a signature's status after the armed control took effect: with the
# confirmations held, it is then waiting for one.
asked_status() {
  node - "$work/solana.jsonl" <<'JS'
const fs = require("fs");
const records = fs.readFileSync(process.argv[2], "utf8").split("\n").slice(0, -1).map(JSON.parse);
const after = records.slice(records.findIndex((r) => r.kind === "control" && r.on === "getHealth") + 1 || records.length);
if (!after.some((r) => r.kind === "request" && r.method === "getSignatureStatuses")) process.exit(1);
JS
}

# signals_row <phase> <target> <gap> <signal>...: starts run-local against a fresh Solana node of the
# test's, waits for the phase, sends the signals to the target <gap> seconds apart (the gap "velkor":
# the second and later ones once velkor has ended), and checks that the script ends with the first
# signal's status and that nothing of the run is left. Signals of other kinds may reach the script
# before it has taken the first (while a command runs in the foreground bash takes them after it,
# in an order of its own): the status is then that of one of them. The phases: "setup" (the Zelora stand-in
# starts), "e2e" (the set-up run waits for a Solana confirmation), "wait" (the wait between cycles,
# 600 s), "deposit" (the cycles' first deposit waits for its Solana confirmation). The Solana node
# holds back confirmations from the set-up run's start (the cycles' run's in the deposit phase), so
# that the run cannot end before the signals whatever the machine's speed; it lets them go once the
# signals are sent (in the deposit phase once velkor took one: it finishes that deposit).
rows=0
signals_row() {
  local phase=$1 target=$2 gap=$3 first=$4 velkor= signal
  shift 3
  # The statuses it may end with: the first signal's, or when kinds are mixed, one of theirs.
  local expected allowed=
  expected=$(status_of "$first")
  for signal in "$@"; do allowed+=" $(status_of "$signal")"; done
  [ "$(printf '%s\n' "$@" | sort -u | wc -l)" -gt 1 ] || allowed=" $expected"
  rows=$((rows + 1))
  runs=$work/runs.$rows
  mkdir "$runs"
  stop_solana
  start_solana || fail "the test's Solana node did not start: $(cat "$work/solana.log")"
  local health=1
  [ "$phase" != deposit ] || health=2
  [ "$phase" = wait ] ||
    control '{"on":{"method":"getHealth","count":'"$health"',"when":"before","control":{"holdConfirmations":true}}}' ||
    fail "arming the Solana node"
  case $phase in
    setup | e2e) start_run_local --solana-rpc-url "$url" --max-cycles 1 ;;
    wait) start_run_local --solana-rpc-url "$url" --max-cycles 0 --cycle-interval-secs 600 ;;
    deposit) start_run_local --solana-rpc-url "$url" --max-cycles 0 ;;
  esac
  case $phase in
    setup) eventually "the Zelora stand-in started" eval 'made_run && [ -e "$run/zelora-node.jsonl" ]' ;;
    e2e) eventually "the set-up run waited for a confirmation" asked_status && made_run ;;
    wait) eventually "the wait between cycles" eval 'made_run && grep -qs "Waiting 600s until next cycle" "$run/cycles.log"' ;;
    deposit) eventually "the cycles' deposit waited for its confirmation" waiting_transfer >/dev/null && made_run ;;
  esac
  [ "$phase" = setup ] || velkor=$(pids_of "^[^ ]*/tools/velkor/velkor .*$run/")
  send "$target" "$1"
  shift
  for signal in "$@"; do
    if [ "$gap" = velkor ]; then
      for pid in $velkor; do while kill -0 "$pid" 2>/dev/null; do sleep 0.01; done; done
    else
      sleep "$gap"
    fi
    send "$target" "$signal"
  done
  [ "$phase" != deposit ] || eventually "velkor took the signal" grep -q "Received shutdown signal" "$run/cycles.log"
  [ "$phase" = wait ] || control '{"holdConfirmations":false}' || fail "releasing the Solana node's confirmations"
  # No time bound: CTest's time-out is the guard for a script that never ends.
  status=0
  wait "$script_pid" || status=$?
  script_pid=
  [[ "$allowed " == *" $status "* ]] ||
    fail "run-local exited $status after $first${*:+ $*} to the $target in the $phase phase (gap $gap), expected${allowed}"
  gone "$run"
  echo "  $phase: $first${*:+ $*} to the $target, gap $gap: status $status, nothing left"
}

# The pids of the processes whose command line matches the pattern $1: the run's stand-in nodes
# ("--record $run/…-node.jsonl") or its velkor (the key-pair files of $run).
pids_of() {
  local file
  for file in /proc/[0-9]*/cmdline; do
    tr '\0' ' ' 2>/dev/null <"$file" | grep -q -- "$1" && echo "${file//[^0-9]/}"
  done
  return 0
}

# The kill cases: SIGKILL to <target> ("script" or "group") once the cycles' run, without a cycle
# limit, has started its first cycle; then each stand-in node the script started ends by itself and
# its port refuses connections, and velkor ends too, which with no cycle limit it does only by a
# signal.
killed() {
  local target=$1 pids pid nodes velkor cycles
  start_run_local --max-cycles 0 --cycle-interval-secs 1
  until run_folder && grep -qs '=== Cycle 1 ===' "$run/cycles.log"; do
    kill -0 "$script_pid" 2>/dev/null || fail "run-local ended before the cycles started"
    sleep 0.1
  done
  nodes=$(sed -n 's/^Solana node: \([^ ]*\)   Zelora node: \([^ ]*\)   .*/\1 \2/p' "$work/run.out")
  pids=$(pids_of "--record $run/[a-z]*-node\.jsonl")
  [ "$(wc -w <<<"$pids")" -eq 2 ] || fail "not two node processes of the run: $pids"
  velkor=$(pids_of "^[^ ]*/tools/velkor/velkor .*$run/")
  [ "$(wc -w <<<"$velkor")" -eq 1 ] || fail "not one velkor process of the run: $velkor"
  if [ "$target" = group ]; then kill -KILL -- "-$script_pid"; else kill -KILL "$script_pid"; fi
  wait "$script_pid" 2>/dev/null || true
  script_pid=
  # The cycles begun when the script was gone: a line of the one after them may still be on its way
  # through tee, but one more would show velkor running on.
  cycles=$(grep -c '=== Cycle ' "$run/cycles.log" || true)
  # No time bound: CTest's time-out is the guard for nodes that never end.
  for pid in $pids; do
    while kill -0 "$pid" 2>/dev/null; do sleep 0.1; done
  done
  for address in $nodes; do
    if node -e 'fetch(process.argv[1]).then(() => process.exit(0), () => process.exit(1))' "$address"; then
      fail "$address still answers after run-local was killed"
    fi
  done
  # velkor ends too, by the group's SIGKILL or the one it gets when the script is gone, whatever
  # signals it was started with ignored, and begins no further cycle; then nothing of the run is left.
  for pid in $velkor; do
    while kill -0 "$pid" 2>/dev/null; do
      if grep -q "=== Cycle $((cycles + 2)) ===" "$run/cycles.log"; then fail "velkor ran on after the script was gone"; fi
      sleep 0.1
    done
  done
  gone "$run"
  echo "run-local ($case): after SIGKILL of the $target${ignored:+ (started with $ignored ignored)} both stand-in nodes and velkor ended by themselves"
}

# Returns once no process of the run folder $1 is left (its nodes, velkor, tee).
gone() {
  until [ -z "$(pids_of "$1/")" ]; do sleep 0.1; done
}

# Starts the test's Solana node, with the options given (--port 0 unless they name one); sets
# node_pid and url. Its listening line, a whole one, or its exit decides, not a time: a loaded
# machine may take long to start Node.js. Returns 1 when it ended without listening.
start_solana() {
  # A node started before left its line there, which the check below must not take for this one's
  # before the new one's output has replaced it.
  rm -f "$work/solana.out"
  node "$root/tests/localnet/solana-node/main.mjs" --record "$work/solana.jsonl" "${@:---port=0}" \
    >"$work/solana.out" 2>"$work/solana.log" &
  node_pid=$!
  until [ -s "$work/solana.out" ] && [ "$(wc -l <"$work/solana.out")" -gt 0 ]; do
    if ! kill -0 "$node_pid" 2>/dev/null; then
      local ended=0
      wait "$node_pid" || ended=$?
      echo "(the node ended with status $ended)" >>"$work/solana.log"
      node_pid=
      return 1
    fi
    sleep 0.1
  done
  url=$(node -e 'console.log(JSON.parse(require("fs").readFileSync(process.argv[1], "utf8").split("\n")[0]).listening)' "$work/solana.out")
}
stop_solana() {
  kill "$node_pid" 2>/dev/null || true
  wait "$node_pid" 2>/dev/null || true
  node_pid=
}
start_solana || { cat "$work/solana.log"; exit 1; }

# The test's Solana node behind a URL with user information and a query, which velkor sends as a
# Basic authorization and a query the node ignores, and how the script and velkor print it.
credentials_url="${url/#http:\/\//http://user:SECRETPW@}?api-key=QSECRET"
masked_url="${url/#http:\/\//http://***@}?***"

# Nothing of the credentials shows in the script's output or in any file of the run folder.
check_masked() {
  if grep -rlE 'SECRETPW|QSECRET' "$work/run.out" "$run"; then fail "the credentials show in clear"; fi
  grep -qxF "Solana node: $masked_url   Zelora node: $(sed -n 's/.*Zelora node: \([^ ]*\) .*/\1/p' "$work/run.out")   run folder: $run" \
    "$work/run.out" || fail "the script's first line does not show the masked Solana URL"
}

# A Solana node of the test's that takes connections and never answers on them; it records
# "connection" and "closed" for each in silent.log. Sets silent_url once it listens.
start_silent() {
  [ -z "$silent_pid" ] || { kill "$silent_pid" 2>/dev/null || true; wait "$silent_pid" 2>/dev/null || true; }
  rm -f "$work/silent.port" "$work/silent.log"
  node -e '
    const fs = require("fs");
    const log = process.argv[1];
    const server = require("net").createServer((socket) => {
      fs.appendFileSync(log, "connection\n");
      socket.on("data", () => {});
      socket.on("close", () => fs.appendFileSync(log, "closed\n"));
    });
    server.listen(0, "127.0.0.1", () => console.log(server.address().port));' "$work/silent.log" >"$work/silent.port" &
  silent_pid=$!
  until grep -qs '^[0-9][0-9]*$' "$work/silent.port"; do
    kill -0 "$silent_pid" 2>/dev/null || fail "the silent node did not start"
    sleep 0.1
  done
  silent_url="http://127.0.0.1:$(cat "$work/silent.port")/"
}

# silent_stop <signal> <target>: run-local against the silent node with a time-out far off, the
# signal once the airdrop's request reached it: the script ends with the signal's status, no
# time-out line, the airdrop's connection closed and nothing of the run left. A script that let
# the airdrop run on would hold this wait until CTest's time-out.
silent_stop() {
  local signal=$1 target=$2 expected
  expected=$(status_of "$signal")
  start_silent
  rows=$((rows + 1))
  runs=$work/runs.$rows
  mkdir "$runs"
  run_env=(LOCALNET_REQUEST_TIMEOUT_MS=600000)
  start_run_local --solana-rpc-url "$silent_url"
  run_env=()
  eventually "the airdrop reached the silent node" grep -qsx connection "$work/silent.log"
  made_run || fail "no run folder"
  send "$target" "$signal"
  status=0
  wait "$script_pid" || status=$?
  script_pid=
  [ "$status" -eq "$expected" ] || fail "run-local exited $status after SIG$signal to the $target during the airdrop, expected $expected"
  if grep -q "no reply within" "$work/run.out"; then fail "the airdrop ran to its time-out"; fi
  until grep -qsx closed "$work/silent.log"; do sleep 0.1; done
  gone "$run"
  echo "run-local (silent): SIG$signal to the $target during the airdrop: status $status, the request ended"
}

# held_row <command> <call> <before|after> <target> <signal>: run-local with a stand-in <command>
# (held-command.sh) first in PATH that holds at its <call>-th call, before or after the real
# command; once it holds, the signal goes to the target ("script" or "group"), then the stand-in
# is let go. The script ends with the signal's status, runs no further (no node, no "Solana node"
# line) and leaves no run folder; one it made says it removed it.
held_row() {
  local command=$1 call=$2 when=$3 target=$4 signal=$5 expected hold release
  expected=$(status_of "$signal")
  rows=$((rows + 1))
  hold=$work/hold.$rows
  mkdir -p "$hold/bin" "$hold/runs"
  ln -s "$root/tests/run-local/held-command.sh" "$hold/bin/$command"
  mkfifo "$hold/release"
  # Held open for writing by the test, so that the stand-in's read waits for the line alone.
  exec {release}<>"$hold/release"
  runs=$hold/runs
  run_env=("PATH=$hold/bin:$PATH" "HOLD_DIR=$hold" "HOLD_AT=$call" "HOLD_WHEN=$when")
  start_run_local --max-cycles 1
  run_env=()
  eventually "the $command stand-in held" test -s "$hold/held"
  send "$target" "$signal"
  echo go >&"$release"
  status=0
  wait "$script_pid" || status=$?
  script_pid=
  exec {release}>&-
  [ "$status" -eq "$expected" ] ||
    fail "run-local exited $status after SIG$signal to the $target at $command ($when call $call), expected $expected"
  if grep -q '^Solana node: ' "$work/run.out"; then fail "the run went on after SIG$signal at $command"; fi
  [ -z "$(find "$runs" -mindepth 1 -print -quit)" ] || fail "a run folder is left after SIG$signal at $command"
  if [ "$command" = mkfifo ]; then
    grep -qx "Nothing was written into the run folder, which is removed." "$work/run.out" ||
      fail "no line saying the empty run folder is removed"
  fi
  if grep -q "Logs, records and keys are in" "$work/run.out"; then fail "a closing list after SIG$signal at $command"; fi
  echo "  $command ($when its call $call): SIG$signal to the $target: status $status, no run folder"
}

case $case in
  no-scheme)
    # A cmake that records what it is asked shows whether the script built anything.
    mkdir "$work/bin"
    printf '#!/bin/sh\nprintf "%%s\\n" "$*" >>"%s/cmake.args"\nexit 3\n' "$work" >"$work/bin/cmake"
    chmod +x "$work/bin/cmake"
    refused_url() {
      local expected=$1
      shift
      status=0
      TMPDIR=$work PATH=$work/bin:$PATH VELKOR_BUILD_DIR=$build_dir bash "$root/scripts/run-local" -- "$@" \
        >"$work/run.out" 2>&1 || status=$?
      [ "$status" -eq 2 ] || fail "run-local -- $* exited $status, expected 2"
      [ "$(cat "$work/run.out")" = "$expected" ] || fail "run-local -- $* did not print just: $expected"
    }
    no_scheme='no scheme: a node URL starts with "http:" or "https:"'
    refused_url "scripts/run-local: --solana-rpc-url 127.0.0.1:33875: $no_scheme" --solana-rpc-url 127.0.0.1:33875
    refused_url "scripts/run-local: --zelora-rpc-url ***@127.0.0.1:1/***: $no_scheme" \
      --max-cycles 1 --zelora-rpc-url=u:SECRETPW@127.0.0.1:1/KEY
    refused_url "scripts/run-local: --solana-rpc-url localhost:8899: $no_scheme" \
      --zelora-rpc-url "$url" --solana-rpc-url=localhost:8899
    refused_url "scripts/run-local: --solana-rpc-url ftp://127.0.0.1:1/: the scheme ftp is not http or https" \
      --solana-rpc-url ftp://127.0.0.1:1/
    [ ! -e "$work/cmake.args" ] || fail "run-local built before it refused the URL: $(cat "$work/cmake.args")"
    [ -z "$(find "$work" -maxdepth 1 -name 'velkor-run.*' -print -quit)" ] || fail "run-local made a run folder"
    echo "run-local (no-scheme): a node URL without a scheme refused in one line, status 2, before anything is built or started"
    exit 0
    ;;
  silent)
    start_silent
    run_env=()
    LOCALNET_REQUEST_TIMEOUT_MS=500 run_local --solana-rpc-url "$silent_url"
    [ "$status" -eq 1 ] || fail "run-local exited $status after the airdrop's time-out, expected 1"
    grep -qxF "rpc.mjs: requestAirdrop at $silent_url: no reply within 500 ms, the request time-out" "$work/run.out" ||
      fail "no time-out line naming the node"
    [ ! -e "$run/e2e.log" ] || fail "velkor ran after the airdrop's time-out"
    check_list 'e2e.log\|solana-node' zelora-node.out solana-payer.json zelora-payer.json faucet.json .env
    echo "run-local (silent): the airdrop's time-out: one line naming the node, status 1"
    silent_stop TERM script
    silent_stop INT group
    exit 0
    ;;
  signals-early)
    echo "run-local ($case): stop signals before the run folder holds anything"
    for target in script group; do
      held_row dirname 1 before "$target" INT
      held_row dpkg-query 1 before "$target" INT
      held_row dpkg-query 1 after "$target" INT
      held_row cmake 1 before "$target" INT
      held_row cmake 1 after "$target" INT
      held_row mkfifo 1 before "$target" INT
    done
    held_row dpkg-query 1 before script TERM
    held_row cmake 1 after script HUP
    held_row dirname 1 before script TERM
    exit 0
    ;;
  recipe)
    # The first code block after the heading, as it stands.
    awk '/^## A run by hand$/ { section = 1; next }
      section && !code && /^```bash$/ { code = 1; next }
      code && /^```$/ { exit }
      code { print }' "$root/docs/stand-ins.md" >"$work/recipe.sh"
    [ -s "$work/recipe.sh" ] || fail "no code block under \"A run by hand\" in docs/stand-ins.md"
    mkdir "$work/recipe"
    status=0
    (cd "$root" && TMPDIR=$work/recipe VELKOR_BUILD_DIR=$build_dir bash -e "$work/recipe.sh") >"$work/run.out" 2>&1 ||
      status=$?
    run=$(find "$work/recipe" -mindepth 1 -maxdepth 1 -type d -print -quit)
    [ -n "$run" ] || fail "the recipe made no folder"
    if [ "$status" -ne 0 ]; then
      for pid in $(pids_of "--record $run/"); do kill "$pid" 2>/dev/null || true; done
      fail "the recipe ended with status $status"
    fi
    grep -q "End-to-end test completed successfully!" "$work/run.out" || fail "velkor's end-to-end test did not pass"
    # The airdrop reached the Solana payer and the deposit the Zelora stand-in, and both ended.
    node - "$run" <<'JS' || fail "the stand-ins' records"
const fs = require("fs");
const run = process.argv[2];
const read = (name) => fs.readFileSync(`${run}/${name}`, "utf8").trim().split("\n").map(JSON.parse);
const payer = JSON.parse(fs.readFileSync(`${run}/keys.json`, "utf8"))["solana-payer"];
const transfers = read("solana-node.jsonl").filter((r) => r.kind === "transaction" && r.err === null).flatMap((r) => r.transfers);
if (!transfers.some((t) => t.from === null && t.to === payer && t.lamports === "100000000000")) throw new Error("no airdrop to the payer");
const deposits = read("zelora-node.jsonl").filter((r) => r.kind === "crossChain" && r.method === "submitCrossChainDeposit");
if (deposits.length !== 1 || deposits[0].status !== "Submitted") throw new Error(JSON.stringify(deposits));
JS
    gone "$run"
    echo "run-local (recipe): the hand run of docs/stand-ins.md passes velkor's end-to-end test, and its stand-ins end"
    exit 0
    ;;
  interrupt | terminate | hangup)
    case $case in
      interrupt) stop INT 130 group ;;
      terminate) stop TERM 143 script --max-cycles 0 ;;
      hangup) stop HUP 129 script ;;
    esac
    exit 0
    ;;
  killed | killed-group)
    if [ "$case" = killed ]; then killed script; else killed group; fi
    exit 0
    ;;
  killed-ignored)
    for ignored in TERM "INT TERM HUP"; do killed script; done
    exit 0
    ;;
  signals-setup | signals-e2e | signals-wait | signals-deposit)
    phase=${case#signals-}
    echo "run-local ($case): runs of stop signals"
    signals_row "$phase" group 0 INT INT
    signals_row "$phase" group 0.3 INT INT INT
    signals_row "$phase" group 1 INT INT
    signals_row "$phase" script 0.3 TERM TERM
    signals_row "$phase" script 0 HUP INT TERM
    # velkor ends in the deposit phase only once the test releases the confirmation.
    case $phase in e2e | wait) signals_row "$phase" group velkor INT INT ;; esac
    exit 0
    ;;
  exported)
    keys=$(node "$root/tests/localnet/tools/keygen.mjs" "$work" other --base58 minter)
    MINTER_AUTHORITY_KEYPAIR=$(cat "$work/minter.base58")
    SOLANA_BANK_PROGRAM_ID=$(node -e 'console.log(JSON.parse(process.argv[1]).other)' "$keys")
    export MINTER_AUTHORITY_KEYPAIR SOLANA_BANK_PROGRAM_ID SOLANA_RPC_URL=http://127.0.0.1:9/ \
      ZELORA_RPC_URL=http://127.0.0.1:9/ SOLANA_KEYPAIR=$work/other.json ZELORA_KEYPAIR=$work/other.json \
      ZELORA_FAUCET_KEYPAIR=$work/other.json
    run_local --max-cycles 1 --cycle-interval-secs 1
    [ "$status" -eq 0 ] || fail "run-local exited $status with the run's settings exported"
    grep -q "Bank Program: A7QUhmahHkSqQxEA7vDxaBYJVxjpZsj3dvRMyjbyt3s9" "$run/e2e.log" || fail "velkor took the exported bank program id"
    grep -q "Deposits: 1/1 successful" "$run/cycles.log" || fail "the cycles' deposit did not succeed"
    check_list 'node\.log' e2e.log cycles.log solana-node.jsonl zelora-node.jsonl .env
    echo "run-local (exported): the run's settings exported with other values did not replace its own"
    exit 0
    ;;
  proxy)
    # Nothing listens on port 9 (discard) of 127.0.0.1: a request sent to the proxy fails.
    export http_proxy=http://127.0.0.1:9/ https_proxy=http://127.0.0.1:9/ all_proxy=http://127.0.0.1:9/
    unset no_proxy NO_PROXY
    run_local --max-cycles 1 --cycle-interval-secs 1
    [ "$status" -eq 0 ] || fail "run-local exited $status with a proxy exported"
    grep -q "Deposits: 1/1 successful" "$run/cycles.log" || fail "the cycles' deposit did not succeed"
    echo "run-local (proxy): the script's own stand-ins reached directly with a proxy exported"
    exit 0
    ;;
  proxy-given)
    # The test's Solana node on the first of fetch()'s bad ports that is free; its host, 127.0.0.1,
    # is that of the script's stand-ins, which then listen on 127.0.0.2.
    stop_solana
    for port in 6666 6665 6667 6668 6669 6697 10080 6000 6566 5060 5061 4190 2049 1719 1720 1723; do
      ! start_solana "--port=$port" || break
    done
    [ -n "$node_pid" ] || fail "none of the bad ports is free"
    node "$root/tests/run-local/recording-proxy.mjs" "$work/proxy.jsonl" >"$work/proxy.out" &
    proxy_pid=$!
    until [ -s "$work/proxy.out" ]; do
      kill -0 "$proxy_pid" 2>/dev/null || fail "the proxy did not start"
      sleep 0.1
    done
    proxy="http://127.0.0.1:$(node -e 'console.log(JSON.parse(require("fs").readFileSync(process.argv[1], "utf8")).port)' "$work/proxy.out")"
    export http_proxy=$proxy https_proxy=$proxy all_proxy=$proxy
    unset no_proxy NO_PROXY
    run_local --max-cycles 1 --cycle-interval-secs 1 --solana-rpc-url "$url"
    [ "$status" -eq 0 ] || fail "run-local exited $status with the Solana node given behind a proxy"
    grep -q "Deposits: 1/1 successful" "$run/cycles.log" || fail "the cycles' deposit did not succeed"
    zelora=$(sed -n 's/.*Zelora node: \([^ ]*\) .*/\1/p' "$work/run.out")
    [[ $zelora == http://127.0.0.2:* ]] || fail "the Zelora stand-in is at $zelora, not on 127.0.0.2"
    node - "$work/proxy.jsonl" "$url" "$zelora" <<'JS' || fail "what the proxy carried"
const fs = require("fs");
const [file, solana, zelora] = process.argv.slice(2);
const records = fs.readFileSync(file, "utf8").trim().split("\n").map(JSON.parse);
const methods = new Set(records.filter((r) => r.url.startsWith(solana)).map((r) => r.method));
// velkor's, the airdrop tool's and the Zelora stand-in's requests.
for (const method of ["getHealth", "requestAirdrop", "localnetGetTransaction"])
  if (!methods.has(method)) throw new Error(`no ${method} through the proxy: ${[...methods]}`);
const zeloraHost = new URL(zelora).host;
if (records.some((r) => new URL(r.url).host === zeloraHost)) throw new Error("a request for the Zelora stand-in went to the proxy");
JS
    echo "run-local (proxy-given): the given Solana node (port $port) reached through the proxy by velkor and the tools, the stand-in directly"
    exit 0
    ;;
  credentials)
    run_local --max-cycles 1 --cycle-interval-secs 1 --solana-rpc-url "$credentials_url"
    [ "$status" -eq 0 ] || fail "run-local exited $status"
    check_masked
    # velkor masks it alike.
    grep -qF "Solana RPC: $masked_url" "$run/e2e.log" || fail "velkor did not print the Solana URL as the script did"
    grep -q "Deposits: 1/1 successful" "$run/cycles.log" || fail "the cycles' deposit did not succeed"
    # The Zelora stand-in checked both deposits (the end-to-end test's and the cycle's) on the
    # Solana node through that URL, and the airdrop went there.
    node - "$run/zelora-node.jsonl" "$work/solana.jsonl" <<'JS' || fail "the nodes' records"
const fs = require("fs");
const read = (file) => fs.readFileSync(file, "utf8").trim().split("\n").map(JSON.parse);
const [zelora, solana] = process.argv.slice(2).map(read);
const deposits = zelora.filter((r) => r.kind === "crossChain" && r.method === "submitCrossChainDeposit");
if (deposits.length !== 2 || deposits.some((r) => r.status !== "Submitted")) throw new Error(JSON.stringify(deposits));
const looked = solana.filter((r) => r.kind === "request" && r.method === "localnetGetTransaction");
if (!deposits.every((d) => looked.some((r) => r.params[0] === d.signature))) throw new Error("no Solana look-up");
const airdrops = solana.filter((r) => r.kind === "request" && r.method === "requestAirdrop");
if (airdrops.length !== 1) throw new Error(`airdrops: ${airdrops.length}`);
JS
    check_list 'solana-node\|node\.log' e2e.log cycles.log zelora-node.jsonl
    echo "run-local (credentials): the URL masked alike by the script and velkor, and used by the airdrop and the Zelora stand-in"
    exit 0
    ;;
  airdrop)
    control '{"answer":{"method":"requestAirdrop","count":1,"error":{"code":-32603,"message":"Internal error"}}}' ||
      fail "arming the Solana node"
    run_local --solana-rpc-url "$credentials_url"
    [ "$status" -eq 1 ] || fail "run-local exited $status after a refused airdrop, expected 1"
    check_masked
    grep -qxF '{"code":-32603,"message":"Internal error"}' "$work/run.out" || fail "the node's refusal is not shown"
    [ ! -e "$run/e2e.log" ] || fail "velkor ran after a refused airdrop"
    check_list 'e2e.log\|solana-node\|node\.log' solana-payer.json zelora-payer.json faucet.json .env
    echo "run-local (airdrop): a refused airdrop: one line, the URL masked, status 1, the closing list"
    exit 0
    ;;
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
check_list 'solana-node\|node\.log' e2e.log cycles.log zelora-node.jsonl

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
