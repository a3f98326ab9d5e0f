#!/usr/bin/env bash
# The stand-in agent beside the host, as `make run` has it: the placeholder page finds it and
# its health check answers; a request without the token gets 401; when the host is killed
# outright, the agent ends by itself. The updater adds no library to the host's start-up.
source "$(dirname "$0")/agent_session.sh"
host=$1 agent=$2
if [ "${IN_SESSION:-}" != 1 ]; then IN_SESSION=1 in_agent_session bash "$0" "$@"; exit; fi

start_recorder
bin=$(host_folder "$host" bin "$agent")
MONDREVIX_TEST_ASSETS=app MONDREVIX_TEST_SCRIPT=$E2E_DIR/agent_observer.js "$bin" >"$E2E_HOME/out" 2>"$E2E_HOME/err" &
host_pid=$!
await_flag observed
# The agent's standard error is read apart from its standard output: its start line may come later.
wait_for_text "$E2E_HOME/out" ": starting"$'\n' 30

port=$(sed -n 's/.*\[sidecar\]\[INFO\] ready on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$E2E_HOME/out")
agent_pid=$(sed -n 's/.*\[sidecar\]\[WARN\] mondrevix-agent \([0-9]*\): starting$/\1/p' "$E2E_HOME/out")
[ -n "$port" ] && [ -n "$agent_pid" ] || fail "no handshake or start line: $(cat "$E2E_HOME/out")"
shown=$(jq -c 'select(.path == "/record") | .body' "$E2E_HOME/records.jsonl")
[ "$shown" = "{\"address\":\"127.0.0.1:$port\",\"health\":\"answering\"}" ] || fail "the page showed $shown"
# The updater's HTTP stack is the libsoup that WebKitGTK itself needs, and no second one is loaded.
webkit=$(grep -m1 -o '/[^ ]*libwebkit2gtk-4\.1\.so[^ ]*' "/proc/$host_pid/maps" || true)
webkit_needs=$([ -z "$webkit" ] || ldd "$webkit")
[[ "$webkit_needs" == *libsoup-3.0.so* ]] || fail "WebKitGTK ($webkit) does not bring libsoup 3"
! grep -q libcurl "/proc/$host_pid/maps" || fail "the host loaded libcurl at start-up"

# Without the token, with another one, and the preflight of the app's page, which carries none.
statuses=$(python3 - "$port" <<'PY'
import sys, urllib.request, urllib.error
port = sys.argv[1]
def status(method, headers):
    request = urllib.request.Request(f"http://127.0.0.1:{port}/health", method=method, headers=headers)
    try:
        with urllib.request.urlopen(request) as answer:
            return f"{answer.status} {answer.headers.get('Access-Control-Allow-Origin')}"
    except urllib.error.HTTPError as error:
        return f"{error.code} {error.headers.get('Access-Control-Allow-Origin')}"
print(status("GET", {}))
print(status("GET", {"Authorization": "Bearer " + "0" * 64}))
print(status("GET", {"Authorization": "Bearer", "Origin": "http://127.0.0.1:9"}))
print(status("OPTIONS", {"Origin": "trellis://localhost", "Access-Control-Request-Method": "GET",
                         "Access-Control-Request-Headers": "authorization"}))
PY
)
[ "$statuses" = $'401 None\n401 None\n401 None\n204 trellis://localhost' ] || fail "answers: $statuses"

kill -KILL "$host_pid"
wait "$host_pid" || true
wait_gone "$agent_pid" 30
echo "the placeholder shows the stand-in agent answering; no token: 401; a killed host's agent ends by itself; no HTTP stack of the updater's own at start-up"
