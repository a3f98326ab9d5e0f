#!/usr/bin/env bash
# An SVG document of the app's origin with inline script, opened as the window's page, runs none
# of it (only the app's own script files). The web view keeps its data and its caches in the app's
# folders of the user's data and cache folders.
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

# Only the app's folder, named after its identifier, in the user's data folder and in the cache
# folder (where the graphics driver keeps its shader cache too); the web view's caches are in the
# latter, nothing of them in the data folder. (The test session's own desktop entries live in
# "applications".)
[ "$(ls -A "$XDG_DATA_HOME" | grep -vx applications)" = dev.mondrevix.desktop ] ||
  fail "data folder holds: $(ls -A "$XDG_DATA_HOME")"
[ "$(ls -A "$XDG_CACHE_HOME" | grep -v '^mesa_shader_cache')" = dev.mondrevix.desktop ] ||
  fail "cache folder holds: $(ls -A "$XDG_CACHE_HOME")"
for cache in WebKitCache hsts-storage.sqlite; do
  [ -e "$XDG_CACHE_HOME/dev.mondrevix.desktop/$cache" ] ||
    fail "no $cache in the app's cache folder: $(ls -A "$XDG_CACHE_HOME/dev.mondrevix.desktop")"
done
caches=$(find "$XDG_DATA_HOME" -name cache -o -name WebKitCache -o -name hsts-storage.sqlite)
[ -z "$caches" ] || fail "the data folder holds $caches"
[ -e "$XDG_DATA_HOME/dev.mondrevix.desktop/webview/localstorage/trellis_localhost_0.localstorage" ] ||
  fail "the page's storage is not in the app's folder: $(ls -R "$XDG_DATA_HOME/dev.mondrevix.desktop")"
echo "documents: the SVG's inline script ran nothing; the web view's data and caches are in the app's folders"
