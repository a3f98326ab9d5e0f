#!/usr/bin/env bash
# The host starts the agent beside it with a fresh token, its own process id, the templates
# folder and "--port 0"; logs what the agent writes under the target "sidecar"; learns its address
# from "PORT=" lines, which the page hears as "sidecar-ready" and reads back with `sidecar_info`;
# and keeps the last address after the agent has ended.
source "$(dirname "$0")/agent_session.sh"
host=$1
if [ "${IN_SESSION:-}" != 1 ]; then IN_SESSION=1 in_agent_session bash "$0" "$@"; exit; fi

start_recorder
bin=$(host_folder "$host" bin)
cat >"$MONDREVIX_TEST_AGENT_PLAN" <<'JSON'
[["err", "  warned  "],
 ["await", "listening"],
 ["out", "  PORT=8080 \r"],
 ["await", "first"],
 ["out", "PORT=65536"], ["out", "PORT=+"], ["out", "PORT= 1"], ["out", "port=1"], ["out", "PORT =2"],
 ["out", "PORT=09090"],
 ["await", "second"],
 ["out", ""], ["out", "  kept leading\t "], ["raw", "6261642dff0a"], ["out", "\u00a0nbsp\u3000"],
 ["err", "  word  "],
 ["exit", 3]]
JSON
MONDREVIX_SIDECAR_TOKEN=inherited MONDREVIX_TEST_PAGE='/agent.html#handshake' \
  "$bin" >"$E2E_HOME/out" 2>"$E2E_HOME/err" &
host_pid=$!

await_flag second
agent=$(agent_records)
agent_pid=$(jq -r '.[0].pid' <<<"$agent")
wait_gone "$agent_pid"
signal ended
await_flag page-done
wait_for_text "$E2E_HOME/out" "terminated: "
# The end is read apart from the two streams: let their last lines arrive too.
wait_for_text "$E2E_HOME/out" "nbsp"
wait_for_text "$E2E_HOME/out" "[sidecar][WARN]   word"
kill -TERM "$host_pid"
wait "$host_pid" && code=0 || code=$?
[ "$code" = 0 ] || fail "exit code $code after SIGTERM: $(tail -5 "$E2E_HOME/err")"

# What the agent was started with.
[ "$(jq 'length' <<<"$agent")" = 1 ] || fail "agents started: $agent"
[ "$(jq -c '.[0].args' <<<"$agent")" = '["--port","0"]' ] || fail "arguments: $(jq -c '.[0].args' <<<"$agent")"
[ "$(jq '.[0].ppid' <<<"$agent")" = "$host_pid" ] || fail "the agent's parent is not the host"
token=$(jq -r '.[0].env.MONDREVIX_SIDECAR_TOKEN' <<<"$agent")
[[ $token =~ ^[0-9a-f]{64}$ ]] || fail "token: $token"
[ "$(jq -r '.[0].env.MONDREVIX_PARENT_PID' <<<"$agent")" = "$host_pid" ] || fail "MONDREVIX_PARENT_PID"
[ "$(jq -r '.[0].env.MONDREVIX_TEMPLATES_DIR' <<<"$agent")" = "$E2E_HOME/bin/templates" ] ||
  fail "MONDREVIX_TEMPLATES_DIR: $(jq -r '.[0].env.MONDREVIX_TEMPLATES_DIR' <<<"$agent")"

# What the page heard and was told.
first="{\"port\":8080,\"token\":\"$token\"}"
second="{\"port\":9090,\"token\":\"$token\"}"
expected=$(jq -cn --arg first "$first" --arg second "$second" \
  '{before: "null", events: [$first, $second], first: $first, second: $second, afterEnd: $second}')
page=$(jq -c 'select(.path == "/record") | .body' "$E2E_HOME/records.jsonl")
[ "$page" = "$expected" ] || fail "the page saw $page, expected $expected"

# The records: standard output at info in order, standard error at warn, then the end.
sidecar_lines "$E2E_HOME/out" >"$E2E_HOME/sidecar"
info=$(grep -F '[INFO]' "$E2E_HOME/sidecar")
expected_info=$(printf '%s\n' '[sidecar][INFO] ready on 127.0.0.1:8080' '[sidecar][INFO] port=1' \
  '[sidecar][INFO] PORT =2' '[sidecar][INFO] ready on 127.0.0.1:9090' '[sidecar][INFO] ' \
  '[sidecar][INFO]   kept leading' $'[sidecar][INFO] bad-\xef\xbf\xbd' $'[sidecar][INFO] \xc2\xa0nbsp')
[ "$info" = "$expected_info" ] || fail "info records:\n$info"
warn=$(grep -F '[WARN]' "$E2E_HOME/sidecar" | grep -v terminated)
[ "$warn" = $'[sidecar][WARN]   warned\n[sidecar][WARN]   word' ] || fail "warn records:\n$warn"
[ "$(grep -c 'terminated' "$E2E_HOME/sidecar")" = 1 ] || fail "termination records: $(cat "$E2E_HOME/sidecar")"
grep -qxF '[sidecar][WARN] terminated: exit code 3, signal none' "$E2E_HOME/sidecar" || fail "$(cat "$E2E_HOME/sidecar")"
grep -q '\]\[sidecar\]\[INFO\] ready on 127.0.0.1:8080$' "$XDG_DATA_HOME/dev.mondrevix.desktop/logs/Mondrevix.log" ||
  fail "the log file lacks the handshake record"
! grep -q "$token" "$E2E_HOME/out" "$XDG_DATA_HOME/dev.mondrevix.desktop/logs/Mondrevix.log" || fail "the token was logged"
echo "agent started with token, pid, templates and --port 0; handshakes heard, stored and replaced; output logged"
