#!/usr/bin/env bash
# Pushes reach only the app's page: while the host sends "sidecar-ready" from another thread at
# several rates, the page tries to go to a loopback page with a bridge of its own, which never
# becomes the window's page nor catches anything. 100,000 events leave the host's resident memory
# where it was. After Back and after Forward, the app's page hears the next event.
source "$(dirname "$0")/lib.sh"
host=$1
if [ "${IN_SESSION:-}" != 1 ]; then IN_SESSION=1 in_session bash "$0" "$@"; exit; fi

here=$(dirname "$0")
out=$E2E_HOME/out
coproc RECORDER { exec python3 -u "$here/bridge_recorder.py" "$here/bridge_remote" "$E2E_HOME/reports.json" 150; }
recorder_pid=$RECORDER_PID
read -r -t 30 -u "${RECORDER[0]}" port || fail "the recorder did not start"
recorder=http://127.0.0.1:$port
MONDREVIX_TEST_PAGE=/pushes.html MONDREVIX_TEST_RECORDER=$recorder "$host" >"$out" 2>"$E2E_HOME/err" &
host_pid=$!
trap 'kill -TERM "$host_pid" "$recorder_pid" 2>/dev/null || true; rm -rf "$E2E_HOME" 2>/dev/null || true' EXIT

resident_kb() { awk '/^VmRSS:/ {print $2}' "/proc/$host_pid/status"; }
# Waits for the page's report that starts with $1 and prints it.
report() {
  timeout 90 bash -c 'until grep -q -- "^E2E $1" "$2"; do sleep 0.1; done' _ "$1" "$out" ||
    fail "no report $1: $(grep '^E2E' "$out" | tail -2) $(tail -3 "$E2E_HOME/err")"
  sed -n "s/^E2E \\($1.*\\)/\\1/p" "$out"
}

# Each rate's try at the catcher ends in the host's refusal before the next rate starts.
refused="\\[WARN\\] a window's page was kept from leaving the app for $recorder/catcher.html\$"
for rate in 1 2 3; do
  timeout 60 bash -c 'until [ "$(grep -c -- "$1" "$2")" -ge "$3" ]; do sleep 0.1; done' _ "$refused" "$out" "$rate" ||
    fail "the host did not refuse the catcher at rate $rate: $(grep -v '^E2E' "$out" | tail -3)"
  curl -fsS -X POST "$recorder/release" || fail "the recorder is gone"
done
rates=$(report '{"rates"')
[ "$(jq -c '[.rates[] | .heard]' <<<"$rates")" = '[5000,5000,5000]' ] || fail "the app's page missed events: $rates"
[ "$(grep -c -- "$refused" "$out")" = 3 ] || fail "the catcher was tried more than three times"
curl -fsS -X POST "$recorder/release" || fail "the recorder is gone"
[ "$(report '{"flooded":20000')" = '{"flooded":20000,"heard":20000}' ] || fail "the page missed events"
before=$(resident_kb)
curl -fsS -X POST "$recorder/release" || fail "the recorder is gone"
[ "$(report '{"flooded":100000')" = '{"flooded":100000,"heard":100000}' ] || fail "the page missed events"
after=$(resident_kb)
wait "$recorder_pid" || fail "the page did not finish"
kill -TERM "$host_pid"
wait "$host_pid" || true
[ "$(jq -c '[.[] | select(.where == "catcher")]' "$E2E_HOME/reports.json")" = "[]" ] ||
  fail "a page of another origin became the window's page or caught pushes: $(head -c 300 "$E2E_HOME/reports.json")"
# A push that kept a few hundred bytes would show as about 20 MB here.
[ $(( after - before )) -le 4096 ] || fail "100,000 events took the host from $before kB to $after kB"
echo "pushes: 3 rates of 5,000 reached only the app's page; 100,000 events: $before kB -> $after kB"

# Back and Forward: pages come back fresh, and listen anew.
MONDREVIX_TEST_PAGE='/history.html?p=a' "$host" >"$out" 2>"$E2E_HOME/err" &
host_pid=$!
[ "$(report '{"back"')" = '{"back":true,"page":"?p=a"}' ] || fail "after Back the page heard nothing"
[ "$(report '{"forward"')" = '{"forward":true,"page":"?p=b"}' ] || fail "after Forward the page heard nothing"
echo "history: after Back and after Forward the page hears the next event"
