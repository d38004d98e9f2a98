#!/usr/bin/env bash
# scripts/setup installs the npm packages of tests/ (and the Node of tests/node-runtime, where one
# is installed) only when one is missing or not as its lockfile pins it, and `scripts/setup --check`
# finds the same: a first set-up installs, a second one installs nothing, and a pinned version that
# changed, a package folder removed or changed, installs again. A stand-in npm records its calls and
# installs as `npm ci` does (every package of the lockfile but the optional ones for another
# machine, and npm's record of them in node_modules/.package-lock.json); a stand-in dpkg-query
# counts every Debian package as installed.
# Works on a copy of scripts/ and of the lockfiles.
# Usage: setup_npm_test.sh <repository root> <node>
set -euo pipefail
root=$1
node=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
repo=$work/repo
mkdir -p "$repo/scripts" "$repo/tests" "$work/bin"
cp "$root/scripts/node-env" "$root/scripts/setup" "$repo/scripts/"
cp "$root/tests/package.json" "$root/tests/package-lock.json" "$repo/tests/"

ln -s "$node" "$work/bin/node"
printf '#!/bin/sh\necho "install ok installed"\n' >"$work/bin/dpkg-query"
cat >"$work/bin/npm" <<'EOF'
#!/bin/sh
echo "${PWD#"$VELKOR_TEST_REPO"/} $*" >>"$VELKOR_TEST_NPM_LOG"
[ "$1" = ci ] || exit 0
exec node -e '
  const fs = require("fs");
  const lock = JSON.parse(fs.readFileSync("package-lock.json", "utf8"));
  const fits = (field, value) => field === undefined || [field].flat().includes(value);
  const packages = {};
  fs.rmSync("node_modules", { recursive: true, force: true });
  for (const [path, entry] of Object.entries(lock.packages)) {
    if (path === "") continue;
    if (entry.optional && !(fits(entry.os, process.platform) && fits(entry.cpu, process.arch) && fits(entry.libc, "glibc")))
      continue;
    fs.mkdirSync(`${path}/bin`, { recursive: true });
    fs.writeFileSync(`${path}/package.json`, JSON.stringify({ version: entry.version }));
    if (entry.bin?.node) fs.symlinkSync(process.execPath, `${path}/bin/node`);
    packages[path] = entry;
  }
  fs.mkdirSync("node_modules", { recursive: true });
  fs.writeFileSync("node_modules/.package-lock.json", JSON.stringify({ ...lock, packages }));'
EOF
chmod +x "$work/bin/npm" "$work/bin/dpkg-query"
export VELKOR_TEST_REPO=$repo VELKOR_TEST_NPM_LOG=$work/npm.log
export PATH="$work/bin:$PATH"

failures=0
fail() {
  echo "FAILED ($1): $2"
  failures=$((failures + 1))
}

# setup <label> <npm calls expected, `;`-separated, empty for none>: scripts/setup makes exactly
# those calls, after which scripts/setup --check finds nothing missing.
setup() {
  local calls status=0
  : >"$VELKOR_TEST_NPM_LOG"
  bash "$repo/scripts/setup" >"$work/out" 2>&1 || status=$?
  calls=$(paste -sd ';' "$VELKOR_TEST_NPM_LOG")
  [ "$status" -eq 0 ] || fail "$1" "setup ended with status $status: $(cat "$work/out")"
  [ "$calls" = "$2" ] || fail "$1" "npm calls '$calls', expected '$2'"
  bash "$repo/scripts/setup" --check >"$work/out" 2>&1 || fail "$1" "setup --check after setup: $(cat "$work/out")"
}

# check_finds <label> <text>: scripts/setup --check exits 1 with a line naming <text>.
check_finds() {
  local status=0
  bash "$repo/scripts/setup" --check >"$work/out" 2>"$work/err" || status=$?
  [ "$status" -eq 1 ] || fail "$1" "setup --check: status $status"
  grep -qF -- "$2" "$work/err" || fail "$1" "setup --check did not name '$2': $(cat "$work/err")"
}

# pin <folder> <package path> <version>: the lockfile of <folder> pins another version of a package.
pin() {
  node -e '
    const [file, path, version] = process.argv.slice(1);
    const lock = JSON.parse(require("fs").readFileSync(file, "utf8"));
    lock.packages[path].version = version;
    require("fs").writeFileSync(file, JSON.stringify(lock, null, 2));' "$repo/$1/package-lock.json" "$2" "$3"
}

ci="tests ci --no-audit --no-fund --loglevel=error"
runtime_ci="tests/node-runtime ci --no-audit --no-fund --loglevel=error"
check_finds "fresh" "tests/node_modules: @noble/curves"
setup "fresh" "$ci"
setup "installed" ""
pin tests node_modules/prettier 3.10.4
check_finds "version pinned anew" "tests/node_modules: prettier (not as tests/package-lock.json pins them)"
setup "version pinned anew" "$ci"
rm -r "$repo/tests/node_modules/@noble/hashes"
check_finds "folder removed" "tests/node_modules: @noble/hashes"
setup "folder removed" "$ci"
printf '{"version":"0.0.1"}' >"$repo/tests/node_modules/litesvm/package.json"
check_finds "folder changed" "tests/node_modules: litesvm"
setup "folder changed" "$ci"

# The Node of tests/node-runtime: none installed while the node in PATH will do; one installed is
# left alone while it is the one pinned, and installed again when another is pinned.
mkdir "$repo/tests/node-runtime"
cp "$root/tests/node-runtime/package.json" "$root/tests/node-runtime/package-lock.json" "$repo/tests/node-runtime/"
setup "no runtime" ""
(cd "$repo/tests/node-runtime" && npm ci)
setup "runtime installed" ""
runtime_package=$(cd "$repo/tests/node-runtime/node_modules" && echo node-linux-*)
pin tests/node-runtime "node_modules/$runtime_package" 20.20.3
check_finds "runtime pinned anew" "tests/node-runtime/node_modules: $runtime_package"
setup "runtime pinned anew" "$runtime_ci"

[ "$failures" -eq 0 ] || exit 1
echo "scripts/setup: installs once, then only what is missing or not as pinned, in tests/ and tests/node-runtime"
