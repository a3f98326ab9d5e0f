#!/usr/bin/env bash
# The agent's end with the host's: closing the window and SIGTERM each end the agent at once, and
# each run has its own token; a host that cannot find its agent stops with "Failed to setup
# app: " and 101.
source "$(dirname "$0")/agent_session.sh"
host=$1 close_window=$2
if [ "${IN_SESSION:-}" != 1 ]; then IN_SESSION=1 in_agent_session bash "$0" "$@"; exit; fi

start_recorder

code=0
timeout 60 "$(host_folder "$host" lonely none)" >/dev/null 2>"$E2E_HOME/err" || code=$?
[ "$code" = 101 ] || fail "without an agent: exit code $code: $(tail -3 "$E2E_HOME/err")"
grep -q '^Failed to setup app: .*failed to start .*/lonely/mondrevix-agent: No such file or directory$' "$E2E_HOME/err" ||
  fail "without an agent: $(tail -3 "$E2E_HOME/err")"
[ -z "$(ls "$AGENT_RECORDS")" ] || fail "an agent ran"

bin=$(host_folder "$host" bin)
export MONDREVIX_TEST_PAGE='/agent.html#idle'

# Starts the host with a scripted agent that says it is up; sets host_pid and agent_pid.
start_host_and_agent() {
  local name=$1
  echo "[[\"signal\", \"$name\"]]" >"$E2E_HOME/plan-$name.json"
  MONDREVIX_TEST_AGENT_PLAN=$E2E_HOME/plan-$name.json "$bin" >"$E2E_HOME/out-$name" 2>"$E2E_HOME/err-$name" &
  host_pid=$!
  await_flag "$name"
  agent_pid=$(jq -r --argjson host "$host_pid" '.[] | select(.ppid == $host) | .pid' <<<"$(agent_records)")
}

start_host_and_agent closed
window=$(wait_for_window Mondrevix) || fail "window main did not appear"
"$close_window" "$window"
wait "$host_pid" && code=0 || code=$?
[ "$code" = 0 ] || fail "exit code $code after closing the window: $(tail -3 "$E2E_HOME/err-closed")"
wait_gone "$agent_pid" 10

start_host_and_agent terminated
kill -TERM "$host_pid"
wait "$host_pid" && code=0 || code=$?
[ "$code" = 0 ] || fail "exit code $code after SIGTERM: $(tail -3 "$E2E_HOME/err-terminated")"
wait_gone "$agent_pid" 10

tokens=$(jq -r '.[].env.MONDREVIX_SIDECAR_TOKEN' <<<"$(agent_records)")
[ "$(grep -cE '^[0-9a-f]{64}$' <<<"$tokens")" = 2 ] || fail "tokens: $tokens"
[ "$(sort -u <<<"$tokens" | wc -l)" = 2 ] || fail "two runs had the same token"
echo "no agent: 101; closing the window and SIGTERM end the agent; each run has its own token"
