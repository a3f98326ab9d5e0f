#!/usr/bin/env bash
# Single instance and deep links with the real host under a window manager: a second launch hands
# over and ends at once without a window or a log line; a link reaches the page, the log and the
# current link, and restores and focuses a minimized window; a launch without a link leaves it
# minimized. The desktop's own tools find the registration and open links with it. After a
# restart, the new host receives the links. The shipped program's entry, which loads nothing of
# the host before it hands over, reaches the running test host the same way.
source "$(dirname "$0")/lib.sh"
host=$1 entry=$2
if [ "${IN_SESSION:-}" != 1 ]; then IN_SESSION=1 in_session bash "$0" "$@"; exit; fi
here=$(dirname "$0")

openbox >"$E2E_HOME/wm.log" 2>&1 &
wm_pid=$!
# What the test started goes with it, so that nothing keeps its output open.
trap 'kill "$wm_pid" "${recorder_pid:-}" "${host_pid:-}" 2>/dev/null; rm -rf "$E2E_HOME" 2>/dev/null || true' EXIT
timeout 60 bash -c 'until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; do sleep 0.05; done' ||
  fail "the window manager did not start: $(cat "$E2E_HOME/wm.log")"

coproc RECORDER { exec python3 -u "$here/line_recorder.py" 240; }
recorder_pid=$RECORDER_PID
read -r -t 30 -u "${RECORDER[0]}" port || fail "the recorder did not start"
next_record() {
  local line
  read -r -t 30 -u "${RECORDER[0]}" line || fail "the page did not report $1"
  echo "$line"
}
expect_record() {
  local record
  record=$(next_record "$1")
  [ "$record" = "$1" ] || fail "the page reported $record, expected $1"
}

# Another handler's defaults are there before the host's first start.
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME/applications"
printf '[Desktop Entry]\nType=Application\nName=Browser\nExec=true %%u\nMimeType=text/html;\n' \
  >"$XDG_DATA_HOME/applications/browser.desktop"
printf '[Default Applications]\ntext/html=browser.desktop\n\n[Added Associations]\nimage/png=viewer.desktop;\n' \
  >"$XDG_CONFIG_HOME/mimeapps.list"

start_host() {
  MONDREVIX_TEST_PAGE=deep_link.html MONDREVIX_TEST_RECORDER="http://127.0.0.1:$port" "$host" "$@" \
    >>"$E2E_HOME/out" 2>>"$E2E_HOME/err" &
  host_pid=$!
}
stop_host() {
  kill -TERM "$host_pid"
  wait "$host_pid" || true
}
# A second launch must end with 0 at once and say nothing.
second_launch() { second_launch_of "${launcher:-$host}" 30 "$@"; }
window_state() { xprop -id "$window" WM_STATE | sed -n 's/.*window state: //p'; }
log=$XDG_DATA_HOME/dev.mondrevix.desktop/logs/Mondrevix.log
log_lines() { cat "$log" 2>/dev/null | wc -l; }

start_host
expect_record '{"ready":true,"current":null}'
window=$(wait_for_window Mondrevix) || fail "window main did not appear"
windows=$(search_windows --name '^Mondrevix$' | wc -l)

xdotool windowminimize --sync "$window"
[ "$(window_state)" = Iconic ] || fail "the window manager did not minimize the window"
lines=$(log_lines)
second_launch
second_launch --flag "mondrevix://fork/ab12cd34"
second_launch "https://mondrevix.dev/fork/ab12cd34"
[ "$(window_state)" = Iconic ] || fail "a second launch without a link restored the window"
[ "$(log_lines)" = "$lines" ] || fail "a second launch without a link wrote to the log: $(tail -n +$((lines + 1)) "$log")"
[ "$(search_windows --name '^Mondrevix$' | wc -l)" = "$windows" ] || fail "a second launch made a window"

second_launch "mondrevix://fork/ab12cd34"
expect_record '{"event":["mondrevix://fork/ab12cd34"],"current":["mondrevix://fork/ab12cd34"]}'
for _ in $(seq 600); do
  [ "$(window_state)" = Normal ] && [ "$(xdotool getactivewindow)" = "$window" ] && break
  sleep 0.05
done
[ "$(window_state)" = Normal ] || fail "the link did not restore the window"
[ "$(xdotool getactivewindow)" = "$window" ] || fail "the link did not focus the window"
new_lines=$(tail -n +$((lines + 1)) "$log" | sed 's/^\[[^]]*\]\[[^]]*\]//')
[ "$new_lines" = "[app_lib][INFO] deep link: mondrevix://fork/ab12cd34" ] || fail "the log got: $new_lines"
[ "$(search_windows --name '^Mondrevix$' | wc -l)" = "$windows" ] || fail "a second launch made a window"

launcher=$entry second_launch "mondrevix://fork/from-entry"
expect_record '{"event":["mondrevix://fork/from-entry"],"current":["mondrevix://fork/from-entry"]}'
launcher=$entry second_launch
[ "$(search_windows --name '^Mondrevix$' | wc -l)" = "$windows" ] || fail "a launch of the entry made a window"

# The desktop's own tools: the query names our entry, the opener hands a link to the running host.
[ "$(xdg-mime query default x-scheme-handler/mondrevix)" = dev.mondrevix.desktop.desktop ] ||
  fail "xdg-mime names $(xdg-mime query default x-scheme-handler/mondrevix)"
[ "$(xdg-mime query default text/html)" = browser.desktop ] || fail "another default was lost"
grep -qx 'image/png=viewer.desktop;' "$XDG_CONFIG_HOME/mimeapps.list" || fail "another association was lost"
grep -qx "Exec=$(readlink -f "$host") %u" "$XDG_DATA_HOME/applications/dev.mondrevix.desktop.desktop" ||
  fail "the entry runs $(grep Exec= "$XDG_DATA_HOME/applications/dev.mondrevix.desktop.desktop")"
xdg-open "mondrevix://fork/x" >"$E2E_HOME/open.out" 2>&1 || fail "xdg-open failed: $(cat "$E2E_HOME/open.out")"
expect_record '{"event":["mondrevix://fork/x"],"current":["mondrevix://fork/x"]}'

# The page asks for the focus itself.
second_launch "mondrevix://focus"
expect_record '{"event":["mondrevix://focus"],"current":["mondrevix://focus"]}'
expect_record '{"main":null,"missing":{"rejected":"window not found"}}'

# After a restart the new host is the running instance: a later link reaches its page.
second_launch "mondrevix://restart"
expect_record '{"event":["mondrevix://restart"],"current":["mondrevix://restart"]}'
wait "$host_pid" || true
expect_record '{"ready":true,"current":null}'
host_pid=$(xdotool getwindowpid "$(wait_for_window Mondrevix 60)") || fail "the restarted host's window did not appear"
second_launch "mondrevix://fork/after-restart"
expect_record '{"event":["mondrevix://fork/after-restart"],"current":["mondrevix://fork/after-restart"]}'
kill -TERM "$host_pid"
timeout 30 bash -c "while kill -0 $host_pid 2>/dev/null; do sleep 0.05; done" || fail "the restarted host did not end"

# A host started with a link has it as the current link from the start.
start_host "mondrevix://fork/from-start"
expect_record '{"ready":true,"current":["mondrevix://fork/from-start"]}'
stop_host
echo "single instance and deep links: handed over, logged, emitted, current, restored and focused; registered for the desktop"
