#!/usr/bin/env bash
# scripts/set-env-key: run twice with two key files, the .env holds one MINTER_AUTHORITY_KEYPAIR
# line, with the second key's text (velkor-keypair-base58's), where the first such line was, and
# every other line as it was; a file without the setting gets it at its end, a missing one is made;
# the file ends with mode 0600; when the key tool fails the file is byte for byte as it was, its
# mode too, and nothing is left beside it; a path it cannot write (a folder, no regular file, a
# missing folder, a read-only file, a folder that takes no file) is refused in one line of its own
# with status 1 and left as it was; git ignores .env; stray arguments are refused with status 2 and
# --help prints its header.
# Usage: set_env_key_test.sh <repository root> <build dir> <node>
set -euo pipefail
root=$1
build_dir=$2
node=$3
[ -d "$root/tests/node_modules/@noble/curves" ] || { echo "SKIPPED: tests/node_modules is missing"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAILED: $1"
  failures=$((failures + 1))
}

"$node" "$root/tests/localnet/tools/keygen.mjs" "$work" one two >/dev/null
text() { "$build_dir/tools/velkor/velkor-keypair-base58" "$work/$1.json"; }
one=$(text one)
two=$(text two)

# set <key> <.env file>: sets status.
set_key() {
  status=0
  VELKOR_BUILD_DIR=$build_dir bash "$root/scripts/set-env-key" "$@" >"$work/out" 2>"$work/err" || status=$?
}
mode() { stat -c %a "$1"; }

# A file with other settings, a comment, an exported first definition and a later one.
env=$work/.env
printf '%s\n' '# settings' 'SOLANA_RPC_URL=http://127.0.0.1:8899' 'export MINTER_AUTHORITY_KEYPAIR=old' \
  'ZELORA_KEYPAIR=~/z.json' '  MINTER_AUTHORITY_KEYPAIR = older' 'LAST=1' >"$env"
chmod 644 "$env"
for key in one two; do
  set_key "$work/$key.json" "$env"
  [ "$status" -eq 0 ] || fail "set-env-key $key exited $status: $(cat "$work/err")"
done
expected=$(printf '%s\n' '# settings' 'SOLANA_RPC_URL=http://127.0.0.1:8899' "MINTER_AUTHORITY_KEYPAIR=$two" \
  'ZELORA_KEYPAIR=~/z.json' 'LAST=1')
[ "$(cat "$env")" = "$expected" ] || fail "after two keys the file holds: $(sed 's/=[1-9A-HJ-NP-Za-km-z]\{80,\}$/=<key>/' "$env")"
[ "$(grep -c MINTER_AUTHORITY_KEYPAIR "$env")" -eq 1 ] || fail "not one MINTER_AUTHORITY_KEYPAIR line"
[ "$(mode "$env")" = 600 ] || fail "mode $(mode "$env"), expected 600"
[ ! -s "$work/out" ] || fail "it wrote to standard output"
if grep -qF "$one" "$env"; then fail "the first key is still there"; fi

# A file without the setting, whose last line has no line end, and a missing one.
printf 'A=1\nB=2' >"$env"
set_key "$work/one.json" "$env"
[ "$status" -eq 0 ] && [ "$(cat "$env")" = "$(printf 'A=1\nB=2\nMINTER_AUTHORITY_KEYPAIR=%s' "$one")" ] ||
  fail "the setting is not added at the end: $status"
rm "$env"
(cd "$work" && set_key "$work/two.json")
[ "$(cat "$env" 2>/dev/null)" = "MINTER_AUTHORITY_KEYPAIR=$two" ] && [ "$(mode "$env")" = 600 ] ||
  fail "a missing .env (the default, in the working directory) is not made with the setting, mode 0600"

# The key tool fails: a missing file, a file that is no key pair; the .env stays as it was.
printf '%s\n' 'A=1' "MINTER_AUTHORITY_KEYPAIR=$one" >"$env"
chmod 640 "$env"
cp -p "$env" "$work/before"
printf '[1, 2]\n' >"$work/short.json"
for bad in "$work/missing.json" "$work/short.json"; do
  set_key "$bad" "$env"
  [ "$status" -eq 1 ] || fail "a failing key tool ($bad): status $status, expected 1"
  [ -s "$work/err" ] || fail "a failing key tool ($bad): no error"
  cmp -s "$env" "$work/before" || fail "a failing key tool ($bad) changed the file"
  [ "$(mode "$env")" = 640 ] || fail "a failing key tool ($bad) changed the mode to $(mode "$env")"
  [ "$(find "$work" -name '.env.*' | wc -l)" -eq 0 ] || fail "a failing key tool ($bad) left a file beside"
done

# A path it cannot write, each given with a key file that is missing, so that a line of the key
# tool would show: refused in one line of its own, status 1, before the key is read; the file as
# it was, nothing left beside it.
mkdir "$work/folder.env"
printf 'A=1\n' >"$work/read-only.env"
chmod 400 "$work/read-only.env"
cp -p "$work/read-only.env" "$work/read-only.before"
ln -s "$work/missing/linked.env" "$work/dangling.env"
for row in "$work/folder.env|$work/folder.env is a folder, not a .env file" \
  "/dev/null|/dev/null is not a regular file" \
  "$work/missing/.env|there is no folder $work/missing for $work/missing/.env" \
  "$work/dangling.env|there is no folder $work/missing for $work/missing/linked.env" \
  "$work/read-only.env|$work/read-only.env is not readable and writable" \
  "/proc/velkor.env|no file can be made in /proc"; do
  target=${row%%|*}
  set_key "$work/missing.json" "$target"
  [ "$status" -eq 1 ] && [ "$(cat "$work/err")" = "scripts/set-env-key: ${row#*|}; nothing was changed" ] ||
    fail "$target: status $status, $(cat "$work/err")"
done
cmp -s "$work/read-only.env" "$work/read-only.before" && [ "$(mode "$work/read-only.env")" = 400 ] ||
  fail "the read-only file changed"
[ -z "$(ls -A "$work/folder.env")" ] && [ ! -e "$work/missing" ] || fail "something was made"
[ "$(find "$work" -name '.env.*' | wc -l)" -eq 0 ] || fail "a refused path left a file beside"

# The file the recipe writes (.env in the working directory, the repository's root say) is one git
# ignores, and no file of that name is in the repository.
if git -C "$root" rev-parse --git-dir >/dev/null 2>&1; then
  for path in .env tools/.env; do git -C "$root" check-ignore -q "$path" || fail "git does not ignore $path"; done
  if git -C "$root" ls-files | grep -qE '(^|/)[.]env$'; then fail "a .env file is in the repository"; fi
fi

# Through a symbolic link, the file it names changes and the link stays.
ln -s "$env" "$work/link.env"
set_key "$work/two.json" "$work/link.env"
[ -L "$work/link.env" ] && grep -qx "MINTER_AUTHORITY_KEYPAIR=$two" "$env" || fail "through a link"

# Arguments.
for args in "" "--bogus" "a b c"; do
  # shellcheck disable=SC2086
  set_key $args
  [ "$status" -eq 2 ] && [ "$(wc -l <"$work/err")" -eq 2 ] && grep -q '^usage: scripts/set-env-key ' "$work/err" ||
    fail "arguments '$args': status $status, $(cat "$work/err")"
done
set_key --help
[ "$status" -eq 0 ] && grep -q '^Usage: scripts/set-env-key <key-pair file>' "$work/out" || fail "--help"

[ "$failures" -eq 0 ] || exit 1
echo "scripts/set-env-key: replaced in place, other lines kept, 0600, untouched on failure, 6 paths refused, arguments"
