# Shared by the page tests: runs the page host on one test page with the recorder, under its
# own display and session bus, and leaves the recorder's records in $RECORDS.
# Usage: source this file, then `open_test_page <host> <page>`, or `start_test_page <host> <page>`
# ... `stop_test_page` to act on the page after it reported.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
# The web view's helper processes may still be writing under the home folder as it is removed;
# a failed removal must not turn a passed test into a failure.
trap 'rm -rf "$E2E_HOME" 2>/dev/null || rm -rf "$E2E_HOME" 2>/dev/null || true' EXIT
RECORDS=$E2E_HOME/records.json

# Starts the host on the page and returns once the page has reported; the host keeps running.
start_test_page() {
  local host=$1 page=$2
  coproc RECORDER { python3 -u "$(dirname "${BASH_SOURCE[0]}")/page_recorder.py" "$RECORDS" 60; }
  local recorder_pid=$RECORDER_PID ports
  read -r -t 30 -u "${RECORDER[0]}" -a ports || fail "the recorder did not start"
  MONDREVIX_TEST_PAGE=$page MONDREVIX_TEST_RECORDER="http://127.0.0.1:${ports[0]}" \
    MONDREVIX_TEST_ALTERNATE="http://127.0.0.1:${ports[1]}" "$host" >"$E2E_HOME/out" 2>"$E2E_HOME/err" &
  host_pid=$!
  # The page posts /done when it has reported; the recorder ends then.
  wait "$recorder_pid" && recorded=0 || recorded=$?
  [ "$recorded" = 0 ] || { stop_test_page; fail "the page reported nothing (recorder exit $recorded): $(tail -5 "$E2E_HOME/err")"; }
}

stop_test_page() {
  kill -TERM "$host_pid"
  wait "$host_pid" || true
}

open_test_page() {
  start_test_page "$@"
  stop_test_page
}

# The body that the page posted to /report.
page_report() { jq -c '[.[] | select(.path == "/report")][0].body' "$RECORDS"; }
