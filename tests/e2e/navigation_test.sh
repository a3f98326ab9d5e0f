#!/usr/bin/env bash
# Window main keeps the app's page: a link, location, location.replace, a form GET and POST, a meta
# refresh, a 302 from the loopback server and a loopback frame's link to the top (clicked for
# real) leave it where it is. http, https and mailto targets reach the desktop's default handler
# (a recording one); a loopback page and other schemes are refused by the host.
source "$(dirname "$0")/lib.sh"
host=$1
if [ "${IN_SESSION:-}" != 1 ]; then IN_SESSION=1 in_session bash "$0" "$@"; exit; fi

here=$(dirname "$0")
opened=$E2E_HOME/opened
record_default_handlers "$opened" http https mailto tel
coproc RECORDER { python3 -u "$here/bridge_recorder.py" "$here/bridge_remote" "$E2E_HOME/reports.json" 240; }
recorder_pid=$RECORDER_PID
read -r -t 30 -u "${RECORDER[0]}" port || fail "the recorder did not start"
recorder=http://127.0.0.1:$port
out=$E2E_HOME/out
MONDREVIX_TEST_PAGE=/navigation.html MONDREVIX_TEST_RECORDER=$recorder "$host" >"$out" 2>"$E2E_HOME/err" &
host_pid=$!
trap 'kill -TERM "$host_pid" 2>/dev/null || true; rm -rf "$E2E_HOME" 2>/dev/null || true' EXIT

refused() { echo "\\[trellis\\]\\[WARN\\] a window's page was kept from leaving the app for $1\$"; }
# Each try and where it must end: a line of the recording handler, or the host's refusal.
while read -r try where; do
  wait_for_line "$out" "E2E {\"trying\":\"$try\"}" || fail "the page did not come to '$try': $(tail -3 "$E2E_HOME/err")"
  case $where in
    refused:*)
      timeout 30 bash -c 'until grep -q -- "$1" "$2"; do sleep 0.1; done' _ "$(refused "${where#refused:}")" "$out" ||
        fail "'$try' was not refused: $(grep -v '^E2E' "$out" | tail -3)" ;;
    click)
      wait_for_line "$out" 'E2E {"ready":"frame"}' || fail "the frame did not load"
      window=$(wait_for_window Mondrevix) || fail "no window"
      xdotool mousemove --window "$window" 200 200 click 1
      wait_for_line "$opened" https://example.test/frame-top || fail "the frame's link to the top was not handed off" ;;
    *)
      wait_for_line "$opened" "$where" || fail "'$try' did not reach the desktop's handler as $where: $(cat "$opened" 2>/dev/null)" ;;
  esac
  curl -fsS -X POST "$recorder/release" || fail "the recorder is gone"
done <<LIST
link https://example.test/link
location https://example.test/location
replace https://example.test/replace
form-get https://example.test/form-get?x=1
form-post https://example.test/form-post
meta-refresh https://example.test/meta-refresh
redirect https://example.test/redirect
mailto mailto:someone@example.test
loopback refused:http://127.0.0.1:$port/remote.html
other-scheme refused:mondrevix://elsewhere/x
frame-top click
LIST

wait "$recorder_pid" && recorded=0 || recorded=$?
[ "$recorded" = 0 ] || fail "the page did not finish (recorder exit $recorded)"
report=$(sed -n 's/^E2E \({"stillHere".*\)/\1/p' "$out")
[ "$report" = '{"stillHere":"trellis://localhost/navigation.html","tried":11}' ] || fail "the page ended as: $report"
[ "$(jq -c '[.[] | select(.where == "page")]' "$E2E_HOME/reports.json")" = "[]" ] || fail "a page of another origin became the window's page"
[ "$(wc -l <"$opened")" = 9 ] || fail "the handler was started for more than the tries: $(cat "$opened")"
echo "navigation: 11 ways away kept the window on the app's page; 9 went to the desktop's handler"
