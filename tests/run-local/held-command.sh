#!/bin/sh
# A stand-in for the command it is linked as (dirname, dpkg-query, cmake, ...), put first in PATH by
# the run-local test: it runs the real command of that name, and at its $HOLD_AT-th call whose
# arguments hold $HOLD_MATCH (any call when that is empty) it appends "held" to $HOLD_DIR/held,
# before the real command runs ($HOLD_WHEN "before") or after it ("after"), and waits there for a
# line on the fifo $HOLD_DIR/release; it then ends with the real command's status. The calls are
# counted in $HOLD_DIR/calls. It keeps its signals as it got them, so a stop signal ends it.
name=${0##*/}
dir=${0%/*}
# The real command: PATH without the stand-ins' folder.
path=
old_ifs=$IFS
IFS=:
for entry in $PATH; do
  [ "$entry" = "$dir" ] || path=${path:+$path:}$entry
done
IFS=$old_ifs
PATH=$path
export PATH
case " $* " in
  *"${HOLD_MATCH-}"*) ;;
  *) exec "$name" "$@" ;;
esac
calls=$(($(cat "$HOLD_DIR/calls" 2>/dev/null || echo 0) + 1))
echo "$calls" >"$HOLD_DIR/calls"
[ "$calls" = "$HOLD_AT" ] || exec "$name" "$@"
hold() {
  echo held >>"$HOLD_DIR/held"
  read -r _ <"$HOLD_DIR/release"
}
[ "$HOLD_WHEN" != before ] || hold
status=0
"$name" "$@" || status=$?
[ "$HOLD_WHEN" != after ] || hold
exit "$status"
