#!/usr/bin/env bash
# 100,000 lines of agent output all reach the host's standard output as records, in order; the
# log file keeps its size rule meanwhile.
source "$(dirname "$0")/agent_session.sh"
host=$1
if [ "${IN_SESSION:-}" != 1 ]; then IN_SESSION=1 in_agent_session bash "$0" "$@"; exit; fi

start_recorder
bin=$(host_folder "$host" bin)
echo '[["lines", 100000], ["exit", 0]]' >"$MONDREVIX_TEST_AGENT_PLAN"
MONDREVIX_TEST_PAGE='/agent.html#idle' "$bin" >"$E2E_HOME/out" 2>"$E2E_HOME/err" &
host_pid=$!
wait_for_text "$E2E_HOME/out" "[sidecar][INFO] line 99999"$'\n' 120
kill -TERM "$host_pid"
wait "$host_pid" || fail "the host failed: $(tail -3 "$E2E_HOME/err")"

sidecar_lines "$E2E_HOME/out" | sed -n 's/^\[sidecar\]\[INFO\] line //p' >"$E2E_HOME/numbers"
seq 0 99999 | cmp -s - "$E2E_HOME/numbers" || fail "lines lost or out of order: $(seq 0 99999 | diff - "$E2E_HOME/numbers" | head -5)"
size=$(stat -c %s "$XDG_DATA_HOME/dev.mondrevix.desktop/logs/Mondrevix.log")
[ "$size" -lt 40000 ] || fail "the log file has $size bytes"
echo "100,000 lines of agent output logged in order; the log file stays under 40000 bytes"
