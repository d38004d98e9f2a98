#!/usr/bin/env bash
# scripts/setup refuses an argument other than one --check (an unknown option, a word, a second
# argument, an empty one) with status 2 and one line on standard error that names it, before it
# checks or installs anything: stand-ins of the commands it would run first (dpkg-query, apt-get,
# sudo, node, npm) in PATH record whether they were run. --help and -h print its header.
# Usage: arguments_test.sh <repository root>
set -euo pipefail
root=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
for command in dpkg-query apt-get sudo node npm; do
  printf '#!/bin/sh\necho "%s $*" >>"%s/ran.log"\nexit 1\n' "$command" "$work" >"$work/bin/$command"
  chmod +x "$work/bin/$command"
done
failures=0

# setup <expected status> <argument>...: sets problem when it did not end so, or ran a command.
setup() {
  local expected=$1 status=0
  shift
  rm -f "$work/ran.log"
  PATH=$work/bin:$PATH bash "$root/scripts/setup" "$@" >"$work/out" 2>"$work/err" || status=$?
  problem=
  if [ "$status" -ne "$expected" ]; then
    problem="status $status, expected $expected"
  elif [ -e "$work/ran.log" ]; then
    problem="it ran $(cat "$work/ran.log")"
  fi
}

# refused <the argument named> <argument>...
refused() {
  local named=$1
  shift
  setup 2 "$@"
  if [ -z "$problem" ] && { [ "$(wc -l <"$work/err")" -ne 1 ] || ! grep -qF "unexpected argument \"$named\"" "$work/err"; }; then
    problem="not one line naming \"$named\": $(cat "$work/err")"
  fi
  [ -z "$problem" ] || { echo "FAILED: scripts/setup $*: $problem"; failures=$((failures + 1)); }
}
refused --bogus --bogus
refused -x -x
refused check check
refused x --check x
refused --check --check --check
refused '' ''
for help in --help -h; do
  setup 0 "$help"
  [ -n "$problem" ] || grep -q '^Usage: scripts/setup \[--check\]' "$work/out" || problem="no header"
  [ -z "$problem" ] || { echo "FAILED: scripts/setup $help: $problem"; failures=$((failures + 1)); }
done

[ "$failures" -eq 0 ] || exit 1
echo "scripts/setup: 6 arguments refused before anything is checked, --help and -h print the header"
