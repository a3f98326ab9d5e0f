#!/usr/bin/env bash
# The page's commands of the agent's plug-ins: "plugin:shell|spawn" starts only what the agent
# rule allows and streams the child's events to the page, "plugin:shell|kill" reaches only the
# page's own children, and "plugin:process|restart" ends the host through its exit events (the
# agent ends with it) and starts it anew, with a new token and a new agent.
source "$(dirname "$0")/agent_session.sh"
host=$1
if [ "${IN_SESSION:-}" != 1 ]; then IN_SESSION=1 in_agent_session bash "$0" "$@"; exit; fi

start_recorder
bin=$(host_folder "$host" bin)
echo '[["out", "PORT=8080"]]' >"$MONDREVIX_TEST_AGENT_PLAN"
MONDREVIX_TEST_PAGE='/agent.html#restart' "$bin" >"$E2E_HOME/out" 2>"$E2E_HOME/err" &
first_host=$!
await_flag spawned

page=$(jq -c 'select(.path == "/record") | .body' "$E2E_HOME/records.jsonl")
child=$(jq -r '.pid' <<<"$page")
refused=$(jq -c '.refused' <<<"$page")
expected='["Scoped command binaries/other not found","The scoped command was called with the improper sidecar flag set","Scoped command argument at position 1 was found, but failed regex validation ^\\d+$"]'
[ "$refused" = "$expected" ] || fail "refusals: $refused"
[ "$(jq -r '.stranger' <<<"$page")" = "no child process 1 started by this page" ] || fail "kill of a stranger: $page"
[ "$(jq -c '[.events[] | select(.event == "Stdout")][0].payload' <<<"$page")" = '"PORT=8080"' ] || fail "events: $page"
[ "$(jq -c '.events[-1]' <<<"$page")" = '{"event":"Terminated","payload":{"code":null,"signal":9}}' ] ||
  fail "the end: $(jq -c '.events' <<<"$page")"
[ "$(jq -c --argjson pid "$child" '.[] | select(.pid == $pid) | .args' <<<"$(agent_records)")" = '["--port","0"]' ] ||
  fail "the page's child was started with $(agent_records)"
# The host itself has collected its child: it is gone while the host runs.
[ ! -e "/proc/$child" ] || fail "the killed child is still there: $(ps -o stat=,ppid= -p "$child")"
kill -0 "$first_host" || fail "the host has gone"

first_agent=$(jq -r --argjson host "$first_host" --argjson child "$child" \
  '[.[] | select(.ppid == $host and .pid != $child)][0].pid' <<<"$(agent_records)")
signal restart
await_flag restarted
wait "$first_host" && code=0 || code=$?
[ "$code" = 0 ] || fail "the first host ended with $code: $(tail -3 "$E2E_HOME/err")"
wait_gone "$first_agent" 10

records=$(agent_records)
second_agent=$(jq -c --argjson first "$first_host" '[.[] | select(.ppid != $first)] | .[0]' <<<"$records")
second_host=$(jq -r '.ppid' <<<"$second_agent")
[ "$(jq -r '.env.MONDREVIX_PARENT_PID' <<<"$second_agent")" = "$second_host" ] || fail "second agent: $second_agent"
[ "$(tr '\0' ' ' <"/proc/$second_host/cmdline")" = "$bin " ] || fail "the new host is not the program: $(tr '\0' ' ' <"/proc/$second_host/cmdline")"
tokens=$(jq -r --argjson child "$child" '.[] | select(.pid != $child) | .env.MONDREVIX_SIDECAR_TOKEN' <<<"$records")
[ "$(sort -u <<<"$tokens" | grep -cE '^[0-9a-f]{64}$')" = 2 ] || fail "tokens of the two hosts: $tokens"

kill -TERM "$second_host"
wait_gone "$second_host" 30
wait_gone "$(jq -r '.pid' <<<"$second_agent")" 10
echo "spawn within the agent rule, kill of the page's own child, restart with a new host, token and agent"
