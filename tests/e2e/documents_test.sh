#!/usr/bin/env bash
# An SVG document of the app's origin with inline script, opened as the window's page, runs none
# of it (only the app's own script files). The web view keeps its data in the app's folder.
source "$(dirname "$0")/lib.sh"
host=$1
if [ "${IN_SESSION:-}" != 1 ]; then IN_SESSION=1 in_session bash "$0" "$@"; exit; fi

out=$E2E_HOME/out
MONDREVIX_TEST_PAGE=/inline.svg "$host" >"$out" 2>"$E2E_HOME/err" &
host_pid=$!
wait_for_line "$out" 'E2E {"inlineRan":false,"svg":true}' ||
  fail "the SVG document did not report as expected: $(grep '^E2E\|TOUCHED' "$out") $(tail -3 "$E2E_HOME/err")"
kill -TERM "$host_pid"
wait "$host_pid" || true
! grep -q TOUCHED "$out" || fail "a script of the SVG document ran a command"

# Only the app's folder, named after its identifier, in the user's data folder, and nothing of
# the web view's in the cache folder (the graphics driver keeps its shader cache there).
# (The test session's own desktop entries live in "applications".)
[ "$(ls -A "$XDG_DATA_HOME" | grep -vx applications)" = dev.mondrevix.desktop ] ||
  fail "data folder holds: $(ls -A "$XDG_DATA_HOME")"
others=$(ls -A "$XDG_CACHE_HOME" 2>/dev/null | grep -v '^mesa_shader_cache' || true)
[ -z "$others" ] || fail "cache folder holds: $others"
[ -e "$XDG_DATA_HOME/dev.mondrevix.desktop/webview/localstorage/trellis_localhost_0.localstorage" ] ||
  fail "the page's storage is not in the app's folder: $(ls -R "$XDG_DATA_HOME/dev.mondrevix.desktop")"
echo "documents: the SVG's inline script ran nothing; the web view's data is in the app's folder"
