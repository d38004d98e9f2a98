#!/usr/bin/env bash
# scripts/stress refuses a count of rounds that is no whole number from 1 to 1000000 (0, a negative
# number, a word, a fraction, one too large) with status 2 and one line on standard error that names
# it, before it asks CTest anything; --help and -h print its header. A stand-in ctest first in PATH
# records whether it was asked.
# Usage: arguments_test.sh <repository root>
set -euo pipefail
root=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin" "$work/build"
: >"$work/build/CTestTestfile.cmake"
printf '#!/bin/sh\necho "ctest $*" >>"%s/ctest.log"\nexit 0\n' "$work" >"$work/bin/ctest"
chmod +x "$work/bin/ctest"
failures=0

# stress <expected status> <argument>...: sets problem when it did not end so, or asked ctest.
stress() {
  local expected=$1 status=0
  shift
  rm -f "$work/ctest.log"
  PATH=$work/bin:$PATH VELKOR_BUILD_DIR=$work/build bash "$root/scripts/stress" "$@" >"$work/out" 2>"$work/err" || status=$?
  problem=
  if [ "$status" -ne "$expected" ]; then
    problem="status $status, expected $expected"
  elif [ -e "$work/ctest.log" ]; then
    problem="it asked ctest: $(cat "$work/ctest.log")"
  fi
}

for rounds in 0 -5 abc 1.5 +3 007 1000001 99999999999999999999 ''; do
  stress 2 "$rounds" -R Probe
  if [ -z "$problem" ] && { [ "$(wc -l <"$work/err")" -ne 1 ] || ! grep -qF "\"$rounds\"" "$work/err"; }; then
    problem="not one line naming \"$rounds\": $(cat "$work/err")"
  fi
  [ -z "$problem" ] || { echo "FAILED: scripts/stress '$rounds': $problem"; failures=$((failures + 1)); }
done
for help in --help -h; do
  stress 0 "$help"
  [ -n "$problem" ] || grep -q '^Usage: scripts/stress \[rounds\] \[ctest options...\]' "$work/out" || problem="no header"
  [ -z "$problem" ] || { echo "FAILED: scripts/stress $help: $problem"; failures=$((failures + 1)); }
done

[ "$failures" -eq 0 ] || exit 1
echo "scripts/stress: 9 counts of rounds refused before CTest is asked, --help and -h print the header"
