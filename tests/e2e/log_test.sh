#!/usr/bin/env bash
# The log through the real host: the first start makes the log folder and file; a file where
# the folder should be stops start-up.
source "$(dirname "$0")/lib.sh"
host=$1

if [ "${IN_SESSION:-}" != 1 ]; then IN_SESSION=1 in_session bash "$0" "$@"; exit; fi

folder=$XDG_DATA_HOME/dev.mondrevix.desktop/logs
[ ! -e "$XDG_DATA_HOME" ] || fail "the data folder exists before the first start"

"$host" >"$E2E_HOME/out" 2>"$E2E_HOME/err" &
pid=$!
wait_for_window Mondrevix >/dev/null || fail "window main did not appear: $(cat "$E2E_HOME/err")"
[ -f "$folder/Mondrevix.log" ] || fail "no log file after the first start: $(ls -R "$E2E_HOME")"
kill -TERM "$pid"
wait "$pid" && code=0 || code=$?
[ "$code" = 0 ] || fail "exit code $code after SIGTERM: $(cat "$E2E_HOME/err")"

rm -rf "$folder"
touch "$folder"
code=0
timeout 60 "$host" >/dev/null 2>"$E2E_HOME/err" || code=$?
[ "$code" = 101 ] || fail "a file in place of the log folder: exit code $code, stderr: $(cat "$E2E_HOME/err")"
grep -qF "error while building mondrevix desktop: plug-in \"log\" failed to set up: cannot create the log folder $folder" \
  "$E2E_HOME/err" || fail "stderr was: $(cat "$E2E_HOME/err")"
echo "the first start makes the log folder and file; a file in its place ends start-up with 101"
