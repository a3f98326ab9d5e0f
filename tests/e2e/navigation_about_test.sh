#!/usr/bin/env bash
# Window main keeps the app's page against about: documents in its top: the page's own
# location = "about:blank" and "about:srcdoc", and a loopback frame's top.location = "about:blank"
# after a real click, are each refused with one warning record and the window is back on the
# app's page, at the route the page had set. Frames of about:blank and about:srcdoc still show
# theirs.
source "$(dirname "$0")/lib.sh"
host=$1
if [ "${IN_SESSION:-}" != 1 ]; then IN_SESSION=1 in_session bash "$0" "$@"; exit; fi

here=$(dirname "$0")
coproc RECORDER { python3 -u "$here/bridge_recorder.py" "$here/bridge_remote" "$E2E_HOME/reports.json" 120; }
recorder_pid=$RECORDER_PID
read -r -t 30 -u "${RECORDER[0]}" port || fail "the recorder did not start"
out=$E2E_HOME/out
MONDREVIX_TEST_PAGE=/about.html MONDREVIX_TEST_RECORDER=http://127.0.0.1:$port "$host" >"$out" 2>"$E2E_HOME/err" &
host_pid=$!
trap 'kill -TERM "$host_pid" "$recorder_pid" 2>/dev/null || true; rm -rf "$E2E_HOME" 2>/dev/null || true' EXIT

wait_for_line "$out" 'E2E {"ready":"frame"}' 60 || fail "the page did not come to the frame: $(grep -v '^E2E' "$out" | tail -3)"
window=$(wait_for_window Mondrevix) || fail "no window"
xdotool mousemove --window "$window" 200 200 click 1
wait "$recorder_pid" && recorded=0 || recorded=$?
[ "$recorded" = 0 ] || fail "the page did not finish (recorder exit $recorded): $(grep -v '^E2E' "$out" | tail -3)"

# The page's reports and the host's refusals, in the order they came.
seen=$(sed -n -e 's/^E2E //p' -e "s/^.*\\[trellis\\]\\[WARN\\] \\(a window's page was kept from leaving.*\\)/\\1/p" "$out")
page=trellis://localhost/about.html?tried=
expected="{\"trying\":\"blank\"}
a window's page was kept from leaving the app for about:blank
{\"after\":\"blank\",\"back\":\"${page}1\"}
{\"trying\":\"srcdoc\"}
a window's page was kept from leaving the app for about:srcdoc
{\"after\":\"srcdoc\",\"back\":\"${page}2\"}
{\"trying\":\"frame-top\"}
{\"ready\":\"frame\"}
a window's page was kept from leaving the app for about:blank
{\"after\":\"frame-top\",\"back\":\"${page}3\"}
{\"frames\":{\"blank\":\"about:blank\",\"srcdoc\":\"kept\"}}"
[ "$seen" = "$expected" ] || fail "the page and the host went: $seen"
echo "navigation_about: three about: documents in the top refused, one record each, the window back on the app's page"
