#!/usr/bin/env bash
# The shipped program (its entry and the host library beside it) never runs a second host beside
# a running one. A launch while the host is stopped gives up after its limit, says so and delivers
# nothing; launches waiting while the stopped host is killed: one becomes the host, the others
# hand over to it; 20 launches racing the host's normal end: one new host, the others hand over.
# An activation by name (`gapplication launch`) focuses window main and warns of nothing.
# The stopped-host case uses a test build of the entry that waits 2 s instead of the shipped 25 s.
source "$(dirname "$0")/lib.sh"
entry=$1 short_wait=$2 library=$3 agent=$4
if [ "${IN_SESSION:-}" != 1 ]; then IN_SESSION=1 in_session python3 "$(dirname "$0")/reaper.py" bash "$0" "$@"; exit; fi

# The program as it ships: the entry, the library in ../lib, the agent beside the entry.
app=$E2E_HOME/app
mkdir -p "$app/bin" "$app/lib"
cp "$entry" "$app/bin/mondrevix"
cp "$short_wait" "$app/bin/mondrevix-short-wait"
cp "$agent" "$app/bin/mondrevix-agent"
cp "$library" "$app/lib/"
log=$XDG_DATA_HOME/dev.mondrevix.desktop/logs/Mondrevix.log

# Live processes running the program at $1 (an ended one, not yet collected, has none).
running() {
  local proc
  for proc in /proc/[0-9]*; do
    [ "$proc/exe" -ef "$1" ] && echo "${proc#/proc/}"
  done
  return 0
}
hosts_running() { running "$app/bin/mondrevix"; running "$app/bin/mondrevix-short-wait"; }
count() { "$@" | grep -c . || true; }
windows() { { search_windows --onlyvisible --name '^Mondrevix$' || true; } | grep -c . || true; }

# After the launches have ended: one host, and in the end one window and one agent.
expect_one_host() {
  local hosts
  hosts=$(count hosts_running)
  [ "$hosts" = 1 ] || fail "$1: $hosts hosts run"
  for _ in $(seq 600); do
    [ "$(windows)" = 1 ] && [ "$(count running "$app/bin/mondrevix-agent")" = 1 ] && return 0
    sleep 0.1
  done
  fail "$1: $(windows) windows, $(count running "$app/bin/mondrevix-agent") agents"
}

# A later launch of the shipped entry ends with 0 and says nothing.
hand_over() { second_launch_of "$app/bin/mondrevix" 60 "$@"; }
# Waits until the running host has logged the link.
logged() {
  timeout 60 bash -c 'until grep -q "\]\[app_lib\]\[INFO\] deep link: $1$" "$2" 2>/dev/null; do sleep 0.1; done' _ "$1" "$log" ||
    fail "the running host did not log the link $1"
}

# Starts launches of the shipped entry in the background, one for each link; sets launches.
declare -A launch_link launch_out
started=0
start_launches() {
  local link out
  launches=()
  for link; do
    out=$E2E_HOME/launch-$((started += 1)).out
    "$app/bin/mondrevix" "$link" >"$out" 2>&1 &
    launches+=($!)
    launch_link[$!]=$link launch_out[$!]=$out
  done
}
# Waits until all the launches but one have ended, each with 0 and without a word; the one left
# is the new host: sets host.
one_launch_goes_on() {
  local pid left code
  for _ in $(seq 1200); do
    left=()
    for pid in "${launches[@]}"; do [ -e "/proc/$pid/exe" ] && left+=("$pid"); done
    [ "${#left[@]}" -le 1 ] && break
    sleep 0.05
  done
  [ "${#left[@]}" = 1 ] || fail "$1: ${#left[@]} of ${#launches[@]} launches still run"
  host=${left[0]}
  for pid in "${launches[@]}"; do
    [ "$pid" = "$host" ] && continue
    code=0
    wait "$pid" || code=$?
    [ "$code" = 0 ] || fail "$1: a launch (${launch_link[$pid]}) ended with $code: $(cat "${launch_out[$pid]}")"
    [ ! -s "${launch_out[$pid]}" ] || fail "$1: a launch (${launch_link[$pid]}) wrote: $(cat "${launch_out[$pid]}")"
  done
}

openbox >"$E2E_HOME/wm.log" 2>&1 &
wm_pid=$!
trap 'kill "$wm_pid" "${monitor_pid:-}" "${other_pid:-}" $(hosts_running) 2>/dev/null; rm -rf "$E2E_HOME" 2>/dev/null || true' EXIT
timeout 60 bash -c 'until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; do sleep 0.05; done' ||
  fail "the window manager did not start: $(cat "$E2E_HOME/wm.log")"

"$app/bin/mondrevix" >>"$E2E_HOME/host.out" 2>>"$E2E_HOME/host.err" &
host=$!
window=$(wait_for_window Mondrevix 60) || fail "window main did not appear"
expect_one_host "at start"

# An activation by name, as launchers send it: window main gets the focus, nobody warns.
xmessage -title other "another window" &
other_pid=$!
other=$(wait_for_window other) || fail "the other window did not appear"
xdotool windowactivate --sync "$other"
[ "$(xdotool getactivewindow)" = "$other" ] || fail "the other window did not take the focus"
gapplication launch dev.mondrevix.desktop >"$E2E_HOME/gapplication.out" 2>&1 ||
  fail "gapplication launch failed: $(cat "$E2E_HOME/gapplication.out")"
[ ! -s "$E2E_HOME/gapplication.out" ] || fail "gapplication launch wrote: $(cat "$E2E_HOME/gapplication.out")"
timeout 30 bash -c "until [ \"\$(xdotool getactivewindow)\" = $window ]; do sleep 0.05; done" ||
  fail "the activation did not focus window main"
! grep 'GLib-GIO' "$E2E_HOME/host.err" || fail "the host warned about the activation"
kill "$other_pid"

# The host stopped: a later launch gives up after its limit and delivers nothing, even once the
# host runs again.
kill -STOP "$host"
code=0
timeout 60 "$app/bin/mondrevix-short-wait" "mondrevix://fork/while-stopped" >"$E2E_HOME/stopped.out" 2>"$E2E_HOME/stopped.err" ||
  code=$?
kill -CONT "$host"
[ "$code" = 101 ] || fail "a launch to a stopped host ended with $code: $(cat "$E2E_HOME/stopped.err")"
said="error while starting mondrevix desktop: the running instance did not answer in 2 s; the arguments were not delivered"
[ "$(cat "$E2E_HOME/stopped.err")" = "$said" ] || fail "a launch to a stopped host said: $(cat "$E2E_HOME/stopped.err")"
hand_over "mondrevix://fork/after-stop"
logged "mondrevix://fork/after-stop"
! grep -q "deep link: mondrevix://fork/while-stopped" "$log" || fail "the link of the launch that gave up was delivered"
expect_one_host "after a stop"

# Stops the host and starts launches for the links; returns once each has asked the stopped host.
launches_wait_for_stopped_host() {
  kill -STOP "$host"
  dbus-monitor --session "member='DescribeAll'" >"$E2E_HOME/monitor.out" 2>&1 &
  monitor_pid=$!
  timeout 30 bash -c "until grep -q NameAcquired '$E2E_HOME/monitor.out'; do sleep 0.05; done" || fail "dbus-monitor did not start"
  start_launches "$@"
  timeout 60 bash -c "until [ \$(grep -c member=DescribeAll '$E2E_HOME/monitor.out') -ge $# ]; do sleep 0.05; done" ||
    fail "the launches did not ask the stopped host"
  kill "$monitor_pid"
}

# Launches wait for the stopped host, which is then killed: one of them becomes the host.
launches_wait_for_stopped_host mondrevix://fork/k{1..5}
kill -KILL "$host"
one_launch_goes_on "after a kill"
expect_one_host "after a kill"
for pid in "${launches[@]}"; do [ "$pid" = "$host" ] || logged "${launch_link[$pid]}"; done
hand_over "mondrevix://fork/after-kill"
logged "mondrevix://fork/after-kill"

# The host ends normally while 20 launches hand over: ten of them wait when it is told to end,
# ten more start while it ends.
launches_wait_for_stopped_host mondrevix://fork/r{1..10}
waiting=("${launches[@]}")
kill -TERM "$host"
kill -CONT "$host"
start_launches mondrevix://fork/r{11..20}
launches+=("${waiting[@]}")
old_host=$host
one_launch_goes_on "after a normal end"
timeout 60 bash -c "while [ -e /proc/$old_host/exe ]; do sleep 0.05; done" || fail "the host did not end"
expect_one_host "after a normal end"
hand_over "mondrevix://fork/after-end"
logged "mondrevix://fork/after-end"
kill -TERM "$host"
wait "$host" || true
echo "single instance: a stopped host's launch gave up; a killed and an ended host were replaced once; activation focused"
