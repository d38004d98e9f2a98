#!/usr/bin/env bash
# scripts/fuzz refuses, with status 2, one line on standard error that names the argument and
# ends with the usage, and before it configures or builds anything, a count of seconds that is no
# whole number from 1 to 2147483647 (a target's name in its place, say) and a name of no target (two
# names in one argument too); --help prints its header; what it accepts builds and runs the targets
# named (all of them when none is) for the seconds given (15 by default).
# Works on a copy of scripts/fuzz beside fuzz/*.cpp files of the same names, with a stand-in cmake
# that records its calls and, when it builds, makes stand-in targets that record theirs.
# Usage: arguments_test.sh <repository root>
set -euo pipefail
root=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
repo=$work/repo
mkdir -p "$repo/scripts" "$repo/fuzz" "$work/bin"
cp "$root/scripts/fuzz" "$repo/scripts/"
for source in "$root"/fuzz/*.cpp; do : >"$repo/fuzz/$(basename "$source")"; done
all=$(cd "$repo/fuzz" && for f in *.cpp; do printf '%s ' "${f%.cpp}"; done)
all=${all% }
cat >"$work/bin/cmake" <<'SH'
#!/bin/sh
echo "cmake $*" >>"$VELKOR_TEST_LOG"
[ "$1" = --build ] || exit 0
mkdir -p build-fuzz/fuzz
while [ $# -gt 0 ]; do
  if [ "$1" = --target ]; then
    shift
    for target in "$@"; do
      printf '#!/bin/sh\necho "%s $1"\n' "$target" >"build-fuzz/fuzz/$target"
      chmod +x "build-fuzz/fuzz/$target"
    done
    break
  fi
  shift
done
SH
chmod +x "$work/bin/cmake"
export PATH="$work/bin:$PATH" VELKOR_TEST_LOG=$work/cmake.log
failures=0

# run <argument>...: scripts/fuzz in the copy; sets status, and out and err to its output.
run() {
  status=0
  rm -rf "$repo/build-fuzz"
  : >"$VELKOR_TEST_LOG"
  bash "$repo/scripts/fuzz" "$@" >"$work/out" 2>"$work/err" || status=$?
}

# refused <what the error names> <argument>...
refused() {
  local names=$1 problem=
  shift
  run "$@"
  if [ "$status" -ne 2 ]; then
    problem="status $status, expected 2"
  elif [ -s "$VELKOR_TEST_LOG" ] || [ -e "$repo/build-fuzz" ]; then
    problem="configured or built"
  elif [ "$(wc -l <"$work/err")" -ne 1 ] || ! grep -q " (usage: scripts/fuzz \[seconds per target, default 15\] \[target...\])$" "$work/err"; then
    problem="not one line ending with the usage on standard error"
  elif ! grep -qF -- "$names" "$work/err"; then
    problem="the error does not name $names"
  fi
  if [ -n "$problem" ]; then
    echo "FAILED: scripts/fuzz $*: $problem"
    cat "$work/err"
    failures=$((failures + 1))
  fi
}

# accepted <seconds> <targets built and run> <argument>...
accepted() {
  local seconds=$1 targets=$2 problem= built ran
  shift 2
  run "$@"
  built=$(grep '^cmake --build' "$VELKOR_TEST_LOG" | sed 's/.* --target //')
  ran=$(grep -o '^fuzz_[a-z0-9_]* -max_total_time=[0-9]*' "$work/out" | paste -sd ' ')
  local expected_ran=
  for target in $targets; do expected_ran+="fuzz_$target -max_total_time=$seconds "; done
  if [ "$status" -ne 0 ]; then
    problem="status $status"
  elif [ "$built" != "$(printf 'fuzz_%s ' $targets | sed 's/ $//')" ]; then
    problem="built '$built'"
  elif [ "$ran" != "${expected_ran% }" ]; then
    problem="ran '$ran'"
  fi
  if [ -n "$problem" ]; then
    echo "FAILED: scripts/fuzz $*: $problem"
    cat "$work/err"
    failures=$((failures + 1))
  fi
}

refused '"json_parse"' json_parse
refused '"json_parse"' json_parse url_redaction
refused '"0"' 0
refused '"-5"' -5
refused '"1.5"' 1.5
refused '"015"' 015
refused '""' ''
refused '"nosuch"' 5 nosuch
refused '"fuzz_json_parse"' 5 json_parse fuzz_json_parse
refused '"base58 base64"' 5 "base58 base64"
refused '"json_parse "' 5 "json_parse "
refused '"99999999999999999999999"' 99999999999999999999999
refused '"2147483648"' 2147483648
refused '"--bogus"' --bogus

accepted 15 "$all"
accepted 3 "$all" 3
accepted 3 "json_parse" 3 json_parse
accepted 120 "url_redaction json_parse" 120 url_redaction json_parse
accepted 2147483647 "json_parse" 2147483647 json_parse

for help in --help -h; do
  run "$help"
  if [ "$status" -ne 0 ] || ! grep -q '^Usage: scripts/fuzz \[seconds per target' "$work/out" || [ -s "$VELKOR_TEST_LOG" ]; then
    echo "FAILED: scripts/fuzz $help: status $status, or no header, or it configured"
    failures=$((failures + 1))
  fi
done

[ "$failures" -eq 0 ] || exit 1
echo "scripts/fuzz: 14 refusals before any build, 5 argument sets built and run as given, --help"
