#!/usr/bin/env bash
# scripts/stress in the build folder of a small project of its own, configured but not built: a
# unit test executable (its tests found by gtest_discover_tests, as velkor's are) and a script's
# test that runs an executable of the build folder. Before the build every choice of tests ends with status
# 2 and a line naming what is not built and how to build it, and no round runs; after it the same
# tests run, and a choice that matches no test is named as such.
# Usage: unbuilt_test.sh <repository root>
set -euo pipefail
root=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/project"
cat >"$work/project/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.20)
project(stress_probe CXX)
enable_testing()
find_package(GTest REQUIRED)
include(GoogleTest)
add_executable(probe_test probe_test.cpp)
target_link_libraries(probe_test PRIVATE GTest::gtest_main)
gtest_discover_tests(probe_test DISCOVERY_MODE PRE_TEST)
add_executable(tool tool.cpp)
add_test(NAME script.runs_tool COMMAND sh -c "exec \"$1\"" sh $<TARGET_FILE:tool>)
CMAKE
printf '#include <gtest/gtest.h>\nTEST(Probe, Passes) { EXPECT_TRUE(true); }\n' >"$work/project/probe_test.cpp"
printf 'int main() { return 0; }\n' >"$work/project/tool.cpp"
build=$work/build
cmake -S "$work/project" -B "$build" -G Ninja >"$work/out" 2>&1 || { cat "$work/out"; exit 1; }

failures=0
# stress <label> <status> <text> <ctest option>...: scripts/stress 1 ends with <status> and says
# <text>.
stress() {
  local label=$1 expected=$2 text=$3 status=0
  shift 3
  VELKOR_BUILD_DIR=$build bash "$root/scripts/stress" 1 "$@" >"$work/out" 2>&1 || status=$?
  local problem=
  if [ "$status" -ne "$expected" ]; then
    problem="status $status, expected $expected"
  elif ! grep -qF -- "$text" "$work/out"; then
    problem="did not say '$text'"
  elif [ "$expected" -eq 2 ] && grep -q '^round ' "$work/out"; then
    problem="ran a round"
  fi
  if [ -n "$problem" ]; then
    echo "FAILED ($label): $problem"
    cat "$work/out"
    failures=$((failures + 1))
  fi
}

hint="build them first (cmake --build $build, or scripts/test, which also runs them)"
stress "all, not built" 2 "2 of the 2 tests chosen are not built in $build (probe_test_NOT_BUILT script.runs_tool); $hint"
stress "script's test, not built" 2 "1 of the 1 tests chosen are not built in $build (script.runs_tool); $hint" \
  -R script
stress "unit test by name, not built" 2 \
  "no test in $build matches -R Probe, and its unit tests are not built (their tests show by name only once built); $hint" \
  -R Probe
cmake --build "$build" >"$work/out" 2>&1 || { cat "$work/out"; exit 1; }
stress "all, built" 0 "scripts/stress: all 1 rounds passed"
stress "unit test by name, built" 0 "100% tests passed, 0 tests failed out of 1" -R Probe
stress "no match" 2 "scripts/stress: no test in $build matches -R Nothing" -R Nothing
if grep -q "not built" "$work/out"; then
  echo "FAILED (no match): named tests not built"
  failures=$((failures + 1))
fi

[ "$failures" -eq 0 ] || exit 1
echo "scripts/stress: 3 choices of tests not built refused with the way to build them, 3 once built"
