#!/usr/bin/env bash
# scripts/stress refuses a count of rounds that is no whole number from 1 to 1000000 (0, a negative
# number, a word, a fraction, one too large), and an argument it cannot pass on to ctest (an
# option ctest does not know or that it sets itself, a "--name=value" form, a stray word, a value
# missing), with status 2 and one line on standard error that names it, before it asks CTest
# anything; it passes on each option its --help lists, all of them named by the installed ctest's
# help; --help and -h print its header. A stand-in ctest first in PATH records whether it was asked.
# Usage: arguments_test.sh <repository root>
set -euo pipefail
root=$1
real_ctest=$(command -v ctest)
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
# An argument it cannot pass on, after the rounds or without them: refused, the line naming it.
for row in "--bogus|--bogus" "--lable localnet|--lable" "3 -j 4|-j" "--test-dir elsewhere|--test-dir" \
  "-N|-N" "--tests-regex=Probe|--tests-regex=Probe" "-RProbe|-RProbe" "-R Probe --bogus|--bogus" \
  "3 -R Probe stray|stray" "-R|-R" "-L localnet -LE|-LE"; do
  # shellcheck disable=SC2086
  stress 2 ${row%%|*}
  named=${row#*|}
  if [ -z "$problem" ] && { [ "$(wc -l <"$work/err")" -ne 1 ] || ! grep -qF "\"$named\"" "$work/err"; }; then
    problem="not one line naming \"$named\": $(cat "$work/err")"
  fi
  [ -z "$problem" ] || { echo "FAILED: scripts/stress ${row%%|*}: $problem"; failures=$((failures + 1)); }
done

# The options --help lists are those the installed ctest's help names, with a value where it shows
# one, and each is passed on as given, its value the next argument even when it starts with "-"
# (the stand-in ctest lists no test, so the script ends with status 2 after asking it).
ctest_options=$("$real_ctest" --help | grep -E '^  [-/]' | sed -E 's/(= .*|=)$//; s/\[[^]]*\]|<[^>]*>/ VALUE/g' |
  tr ',' '\n' | awk 'NF { print $1 (NF > 1 ? "=" : "") }')
listed=$(bash "$root/scripts/stress" --help |
  awk '/^  with a value: / { m = "=" } /^  without one: / { m = "-" } m { for (i = 1; i <= NF; i++) if ($i ~ /^-/) print $i (m == "=" ? "=" : "") }')
[ "$(grep -c . <<<"$listed")" -gt 20 ] || { echo "FAILED: --help lists the options: $listed"; failures=$((failures + 1)); }
while IFS= read -r option; do
  grep -qxF -- "$option" <<<"$ctest_options" || { echo "FAILED: ctest --help names no option $option"; failures=$((failures + 1)); }
  given=("${option%=}")
  [[ $option != *= ]] || given+=(--value)
  stress 2 1 -R Probe "${given[@]}"
  asked=$(head -n 1 "$work/ctest.log" 2>/dev/null) || true
  [ "$asked" = "ctest --test-dir $work/build --show-only -V -R Probe ${given[*]}" ] ||
    { echo "FAILED: ${given[*]} is not passed on: ${asked:-$(cat "$work/err")}"; failures=$((failures + 1)); }
done <<<"$listed"

for help in --help -h; do
  stress 0 "$help"
  [ -n "$problem" ] || grep -q '^Usage: scripts/stress \[rounds\] \[ctest options...\]' "$work/out" || problem="no header"
  [ -z "$problem" ] || { echo "FAILED: scripts/stress $help: $problem"; failures=$((failures + 1)); }
done

[ "$failures" -eq 0 ] || exit 1
echo "scripts/stress: 9 counts of rounds and 11 arguments refused before CTest is asked, $(grep -c . <<<"$listed") ctest options passed on, --help and -h print the header"
