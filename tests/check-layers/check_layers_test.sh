#!/usr/bin/env bash
# scripts/check-layers on a small tree: app ─> lib ─> core, lib ─> sdk (a name with no sources of
# its own, for sdk/base and sdk/json), sdk/json ─> sdk/base, app ─> net (a folder with sources, not
# its sub-folder net/tls). Each case changes the tree, then checks the status and one line of the
# output.
# Usage: check_layers_test.sh <repository root> <case>
set -euo pipefail
root=$1
case=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

source_file() {  # <path> [included path...]
  mkdir -p "$work/${1%/*}"
  local file=$work/$1
  shift
  : >"$file"
  for included in "$@"; do printf '#include "%s"\n' "$included" >>"$file"; done
}

{
  echo "# fixture"
  echo
  echo "<!-- check-layers: begin -->"
  echo
  echo "    app ─> lib ─> core"
  echo "    lib ─> sdk (the bottom layer)"
  echo "    sdk/json -> sdk/base"
  echo "    app ─> net"
  echo
  echo "<!-- check-layers: end -->"
} >"$work/README.md"
source_file app/main.cpp "app/app.hpp" "lib/lib.hpp" "core/core.hpp" "net/net.hpp"
source_file app/app.hpp
source_file lib/lib.hpp "core/core.hpp" "sdk/json/json.hpp" "sdk/base/base.hpp"
source_file core/core.hpp
source_file sdk/json/json.hpp "sdk/base/base.hpp"
source_file sdk/base/base.hpp
source_file net/net.hpp
source_file net/tls/tls.hpp
mkdir -p "$work/scripts"

exceptions() { printf '%s\n' "$@" >"$work/scripts/layer-exceptions"; }

# Each case: the change, the status expected, a line the output must hold.
case $case in
  passes)
    status=0 line='check-layers: 7 includes between folders hold to the 5 arrows of README.md (0 known exceptions)'
    ;;
  upward)
    source_file core/core.hpp "app/app.hpp"
    status=1
    line='check-layers: core/core.hpp:1: #include "app/app.hpp" needs the arrow core ─> app, which README.md'"'"'s graph neither draws nor reaches'
    ;;
  test_files)
    source_file core/core_test.cpp "app/app.hpp"
    source_file core/testing.hpp "app/app.hpp"
    source_file tests/peer/peer.cpp "app/app.hpp"
    source_file fuzz/target.cpp "app/app.hpp"
    status=0 line='(0 known exceptions)'
    ;;
  subfolder)
    source_file app/main.cpp "lib/lib.hpp" "net/tls/tls.hpp"
    status=1 line='app/main.cpp:2: #include "net/tls/tls.hpp" needs the arrow app ─> net/tls'
    ;;
  exception)
    source_file core/core.hpp "app/app.hpp"
    exceptions '# known' 'core/core.hpp "app/app.hpp"'
    status=0 line='(1 known exceptions)'
    ;;
  stale_exception)
    exceptions 'core/core.hpp "app/app.hpp"'
    status=1 line='check-layers: scripts/layer-exceptions:1: core/core.hpp "app/app.hpp": it no longer occurs; remove it'
    ;;
  allowed_exception)
    exceptions 'app/main.cpp "lib/lib.hpp"'
    status=1 line='scripts/layer-exceptions:1: app/main.cpp "lib/lib.hpp": the graph now allows it; remove it'
    ;;
  unused_arrow)
    sed -i 's/^    app ─> net$/    app ─> net\n    core ─> sdk/' "$work/README.md"
    status=1 line='check-layers: README.md:9: no include takes the arrow core ─> sdk; remove it'
    ;;
  unknown_name)
    sed -i 's/^    app ─> net$/    app ─> net, nowhere/' "$work/README.md"
    status=1 line='check-layers: README.md:8: "nowhere" names no folder'
    ;;
  no_graph)
    sed -i '/check-layers: begin/d' "$work/README.md"
    status=1 line='README.md: no graph between'
    ;;
  *)
    echo "unknown case $case" >&2
    exit 2
    ;;
esac

got=0
bash "$root/scripts/check-layers" --root "$work" >"$work/out" 2>&1 || got=$?
if [ "$got" -ne "$status" ] || ! grep -qF -- "$line" "$work/out"; then
  echo "FAILED: $case: expected status $status and the line: $line"
  echo "got status $got:"
  cat "$work/out"
  exit 1
fi
