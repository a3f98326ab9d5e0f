#!/usr/bin/env bash
# The single instance's claim on a private session bus: a later launch hands over its whole
# argument list as it is (options of GLib's own too) and its working directory, and ends with the
# running instance's answer; a first launch given GLib's service option is an ordinary primary;
# a running instance that takes the arguments but does not answer in time leaves the later launch
# with an error that says so; without a bus a launch runs alone with a warning.
set -euo pipefail
probe=$1
if [ "${IN_BUS:-}" != 1 ]; then IN_BUS=1 exec dbus-run-session -- bash "$0" "$@"; fi
fail() { echo "FAIL: $*" >&2; exit 1; }
work=$(mktemp -d "/tmp/single instance.XXXXXX")
trap 'kill "${primary_pid:-}" 2>/dev/null || true; rm -rf "$work"' EXIT

# Each case: the arguments after the program path, one per line of its own.
cases=(
  $'--gapplication-service'
  $'--gapplication-service\nmondrevix://fork/ab12cd34'
  $'mondrevix://fork/ab12cd34'
  $'--\n-h\n--help\n--help-all\n--help-gapplication'
  $'--gapplication-app-id=dev.other.app\n--gapplication-replace'
  $'\ntwo words\nünïcode\n--flag=1'
)

coproc PRIMARY { PROBE_LAUNCHES=${#cases[@]} exec "$probe" --gapplication-service; }
primary_pid=$PRIMARY_PID
# Bash forgets the coprocess's descriptors when it ends: keep a copy for its last lines.
exec {primary_out}<&"${PRIMARY[0]}"
read -r -t 30 -u "$primary_out" line || fail "the first launch did not start"
[ "$line" = primary ] || fail "the first launch said $line"

for case in "${cases[@]}"; do
  mapfile -t args <<<"$case"
  code=0
  (cd "$work" && timeout 60 "$probe" "${args[@]}") >"$work/out" 2>"$work/err" || code=$?
  [ "$code" = 3 ] || fail "a later launch (${args[*]}) ended with $code, not the answer 3: $(cat "$work/err")"
  [ ! -s "$work/out" ] && [ ! -s "$work/err" ] || fail "a later launch wrote: $(cat "$work/out" "$work/err")"
  read -r -t 30 -u "$primary_out" line || fail "the running instance did not get (${args[*]})"
  python3 - "$line" "$probe" "$work" "${args[@]}" <<'PY' || fail "the running instance got $line for (${args[*]})"
import json, sys
got, probe, cwd, args = json.loads(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4:]
sys.exit(got != {"args": [probe] + args, "cwd": cwd})
PY
done
wait "$primary_pid" || fail "the running instance ended with $?"

# The running instance takes the arguments and stalls: the later launch gives up after its limit.
coproc STALLING { PROBE_LAUNCHES=1 PROBE_STALL=4 exec "$probe"; }
primary_pid=$STALLING_PID
read -r -t 30 -u "${STALLING[0]}" line || fail "the stalling instance did not start"
code=0
PROBE_ANSWER_LIMIT=1 timeout 60 "$probe" stalled >"$work/out" 2>"$work/err" || code=$?
said="the running instance did not answer in 1 s; the arguments were sent but not confirmed"
[ "$code" = 1 ] && [ "$(cat "$work/err")" = "$said" ] || fail "a launch to a stalling instance ended with $code: $(cat "$work/err")"
wait "$primary_pid" || fail "the stalling instance ended with $?"

# No session bus: alone, with a warning, and going on.
out=$(DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus" "$probe" 2>"$work/err") || fail "a launch without a bus failed"
[ "$out" = primary ] || fail "a launch without a bus said $out"
grep -qx 'single instance: no session bus, running alone' "$work/err" || fail "no warning without a bus: $(cat "$work/err")"
echo "single instance claim: ${#cases[@]} later launches handed over as they were; a stalled answer ends the launch; alone without a bus"
