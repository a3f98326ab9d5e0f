# Shared by the agent tests: a copy of a test host in a folder of its own, with an agent beside
# it where the host looks for it, and a recorder on 127.0.0.1 for the pages and the agent.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
trap '{ kill "${RECORDER_PID:-}" 2>/dev/null || true; }; rm -rf "$E2E_HOME" 2>/dev/null || rm -rf "$E2E_HOME" 2>/dev/null || true' EXIT
E2E_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# Under a virtual display and a session bus, and below a reaper, as a desktop session has one:
# agents that outlive their host are collected as soon as they end.
in_agent_session() {
  in_session python3 "$E2E_DIR/reaper.py" "$@"
}
AGENT_RECORDS=$E2E_HOME/agent-records
mkdir -p "$AGENT_RECORDS"
export MONDREVIX_TEST_AGENT_RECORD=$AGENT_RECORDS MONDREVIX_TEST_AGENT_PLAN=$E2E_HOME/plan.json

# Makes $E2E_HOME/<folder>/mondrevix from the host and, unless told "none", places an agent beside
# it: "scripted" (the test's scripted agent) or a path. Prints the host's path.
host_folder() {
  local host=$1 folder=$E2E_HOME/$2 agent=${3:-scripted}
  mkdir -p "$folder"
  ln "$host" "$folder/mondrevix" 2>/dev/null || cp "$host" "$folder/mondrevix"
  case $agent in
    none) ;;
    scripted) cp "$E2E_DIR/scripted_agent.py" "$folder/mondrevix-agent" ;;
    *) cp "$agent" "$folder/mondrevix-agent" ;;
  esac
  echo "$folder/mondrevix"
}

start_recorder() {
  coproc RECORDER { exec python3 -u "$E2E_DIR/agent_recorder.py" "$E2E_HOME/records.jsonl" 90; }
  local port
  read -r -t 30 -u "${RECORDER[0]}" port || fail "the recorder did not start"
  export MONDREVIX_TEST_RECORDER=http://127.0.0.1:$port
}

signal() {
  python3 -c 'import sys, urllib.request; urllib.request.urlopen(urllib.request.Request(sys.argv[1], data=b"", method="POST"))' \
    "$MONDREVIX_TEST_RECORDER/signal/$1"
}

# Waits until the flag is raised; fails after the recorder's limit.
await_flag() {
  python3 -c 'import sys, urllib.request; urllib.request.urlopen(sys.argv[1], timeout=100)' \
    "$MONDREVIX_TEST_RECORDER/await/$1" 2>/dev/null || fail "no \"$1\" came"
}

# Waits until the process has ended and is reaped by its parent; fails after $2 seconds.
wait_gone() {
  python3 - "$1" "${2:-30}" <<'PY' || fail "process $1 is still there: $(ps -o stat=,ppid=,args= -p "$1")"
import os, select, sys, time
pid, limit = int(sys.argv[1]), float(sys.argv[2])
try:
    fd = os.pidfd_open(pid)
except ProcessLookupError:
    sys.exit(0)
if not select.select([fd], [], [], limit)[0]:
    sys.exit(1)
# Ended; now its parent collects it (the host's waiting thread, or the one that adopted it).
deadline = time.monotonic() + limit
while os.path.exists(f"/proc/{pid}") and time.monotonic() < deadline:
    time.sleep(0.01)
sys.exit(1 if os.path.exists(f"/proc/{pid}") else 0)
PY
}

# The records the scripted agents wrote about themselves, one JSON object a line, in start order.
agent_records() { jq -c -s 'sort_by(.pid)' "$AGENT_RECORDS"/*.json; }

# Lines of the host's standard output whose target is "sidecar", without date and time.
sidecar_lines() { sed -n 's/^\[[^]]*\]\[[^]]*\]\[sidecar\]/[sidecar]/p' "$1"; }

# Waits until the file holds the text; fails after $3 seconds.
wait_for_text() {
  local file=$1 text=$2 limit=${3:-60}
  python3 - "$file" "$text" "$limit" <<'PY' || fail "\"$text\" never reached $file"
import os, sys, time
path, text, limit = sys.argv[1], sys.argv[2].encode(), float(sys.argv[3])
deadline = time.monotonic() + limit
while time.monotonic() < deadline:
    if os.path.exists(path) and text in open(path, "rb").read():
        sys.exit(0)
    time.sleep(0.02)
sys.exit(1)
PY
}
