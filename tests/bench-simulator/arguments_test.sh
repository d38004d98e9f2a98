#!/usr/bin/env bash
# bench/simulator/run.sh refuses, with status 2, a usage line on standard error and nothing built,
# every argument whose measure it cannot make: a deposit count below 1 (its two marks would fall
# on one cycle line), a monitor-only count of 100 or less (the first mark is at cycle 101), a
# count that is no whole number, an unknown option or a stray argument. The counts it can measure
# pass run.mjs's check, which run.sh asks before it builds. --help (or -h) prints the usage and what
# the benchmark measures on standard output, with status 0 and nothing built.
# Usage: arguments_test.sh <repository root> <node>
set -euo pipefail
root=$1
node=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
# A build folder that cannot be made (its parent is a file): a run.sh that went on to configure
# or build would fail there at once, with another status.
touch "$work/file"
build=$work/file/build

# refused <what the error names> <argument>...
refused() {
  local names=$1 status=0
  shift
  VELKOR_BUILD_DIR=$build bash "$root/bench/simulator/run.sh" "$@" >"$work/out" 2>"$work/err" || status=$?
  local problem=
  if [ "$status" -ne 2 ]; then
    problem="status $status, expected 2"
  elif [ -s "$work/out" ]; then
    problem="wrote to standard output"
  elif ! grep -q "^usage: bench/simulator/run.sh \[--deposits N\] \[--cycles M\]$" "$work/err"; then
    problem="no usage line on standard error"
  elif ! grep -qF -- "$names" "$work/err"; then
    problem="the error does not name $names"
  fi
  if [ -n "$problem" ]; then
    echo "FAILED: run.sh $*: $problem"
    cat "$work/err"
    failures=$((failures + 1))
  fi
}

refused --deposits --deposits 0
refused --deposits --deposits -1
refused --deposits --deposits 1.5
refused --deposits --deposits ''
refused --deposits --deposits 0x10
refused --deposits --deposits 1e3
refused --cycles --cycles 50
refused --cycles --cycles 100
refused --cycles --cycles ten
refused --cycles --deposits 5 --cycles 99999999999999999999
refused --cycles --cycles
refused --bogus --bogus
refused extra --deposits 5 extra

# accepted <argument>...: the check the benchmark makes before it starts passes.
accepted() {
  local status=0
  "$node" "$root/bench/simulator/run.mjs" --check "$@" >"$work/out" 2>"$work/err" || status=$?
  if [ "$status" -ne 0 ] || [ -s "$work/out" ] || [ -s "$work/err" ]; then
    echo "FAILED: run.mjs --check $*: status $status"
    cat "$work/err"
    failures=$((failures + 1))
  fi
}

accepted
accepted --deposits 1 --cycles 101
accepted --deposits=3 --cycles=250
accepted --cycles 10000 --deposits 20

# helped <argument>...: run.sh prints its help, status 0, before it would build.
helped() {
  local status=0 problem=
  VELKOR_BUILD_DIR=$build bash "$root/bench/simulator/run.sh" "$@" >"$work/out" 2>"$work/err" || status=$?
  if [ "$status" -ne 0 ]; then
    problem="status $status, expected 0"
  elif [ -s "$work/err" ]; then
    problem="wrote to standard error"
  elif ! head -n 1 "$work/out" | grep -qx "usage: bench/simulator/run.sh \[--deposits N\] \[--cycles M\]"; then
    problem="no usage line first on standard output"
  elif ! grep -q "resolution" "$work/out"; then
    problem="the help does not tell the CPU figures' resolution"
  fi
  if [ -n "$problem" ]; then
    echo "FAILED: run.sh $*: $problem"
    cat "$work/out" "$work/err"
    failures=$((failures + 1))
  fi
}

helped --help
helped -h
helped --deposits 5 --help

[ "$failures" -eq 0 ] || exit 1
echo "bench/simulator/run.sh: 13 refusals before any build, 4 measurable argument sets accepted, 3 helps"
