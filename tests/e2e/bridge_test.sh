#!/usr/bin/env bash
# The bridge in the real web view: a page of the app calls commands, hears an event the host
# sends after it listened and a stream over a channel, gets tricky text back unchanged and a clear
# refusal from a command that gives no answer; a frame of another origin finds no bridge and
# reaches nothing.
source "$(dirname "$0")/lib.sh"
host=$1
if [ "${IN_SESSION:-}" != 1 ]; then IN_SESSION=1 in_session bash "$0" "$@"; exit; fi

here=$(dirname "$0")
coproc RECORDER { python3 -u "$here/bridge_recorder.py" "$here/bridge_remote" "$E2E_HOME/reports.json" 60; }
recorder_pid=$RECORDER_PID
read -r -t 30 -u "${RECORDER[0]}" port || fail "the recorder did not start"
MONDREVIX_TEST_RECORDER="http://127.0.0.1:$port" "$host" >"$E2E_HOME/out" 2>"$E2E_HOME/err" &
host_pid=$!
# The frame of the other origin posts /done once it has tried; the recorder ends then.
wait "$recorder_pid" && recorded=0 || recorded=$?
kill -TERM "$host_pid"
wait "$host_pid" || true
[ "$recorded" = 0 ] || fail "the other origin reported nothing (recorder exit $recorded): $(tail -5 "$E2E_HOME/err")"

report=$(sed -n 's/^E2E //p' "$E2E_HOME/out")
expected='{"bytes":[0,1,254,255],"dropped":{"rejected":"Command e2e_drop gave no answer"},"earlyVersion":"0.16.8","echoed":true,"event":true,"maximize":{"rejected":"Command plugin:window|maximize not allowed by ACL"},"members":["invoke","registerCallback","unregisterCallback"],"scriptRan":false,"streamedInOrder":true,"unknown":{"rejected":"Command no_such_command not found"},"unsendable":true,"version":"0.16.8"}'
[ "$(jq -cS . <<<"$report")" = "$expected" ] || fail "the app's page saw: $report"

others=$(jq -cS 'sort_by(.where)' "$E2E_HOME/reports.json")
expected='[{"bridge":"undefined","handler":"object","parentBridge":"SecurityError","where":"frame"}]'
[ "$others" = "$expected" ] || fail "the other origin saw: $others"
! grep -q TOUCHED "$E2E_HOME/out" || fail "a message without the key ran a command"
echo "bridge: answers, refusals, event, channel and tricky text as expected; another origin reached nothing"
