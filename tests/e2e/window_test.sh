#!/usr/bin/env bash
# Window main, seen from outside the process: title, size, icon, and its background colour both
# before the page has painted anything and behind an empty page. The host is the page host; a
# page script holds the first page at its start until the test lets it go.
source "$(dirname "$0")/lib.sh"
host=$1

if [ "${IN_SESSION:-}" != 1 ]; then IN_SESSION=1 in_session bash "$0" "$@"; exit; fi

coproc RECORDER { python3 -u "$(dirname "$0")/page_recorder.py" "$E2E_HOME/records.json" 60; }
recorder_pid=$RECORDER_PID
read -r -t 30 -u "${RECORDER[0]}" -a ports || fail "the recorder did not start"
MONDREVIX_TEST_PAGE=/empty.html MONDREVIX_TEST_SCRIPT="$(dirname "$0")/window_hold.js" \
  MONDREVIX_TEST_RECORDER="http://127.0.0.1:${ports[0]}" "$host" >"$E2E_HOME/out" 2>"$E2E_HOME/err" &
pid=$!
read -r -t 30 -u "${RECORDER[0]}" held && [ "$held" = held ] || fail "the page was not held: $(tail -5 "$E2E_HOME/err")"

window=$(wait_for_window Mondrevix) || fail "window main did not appear"
[ "$(xdotool getwindowname "$window")" = Mondrevix ] || fail "title"
geometry=$(xwininfo -id "$window")
grep -q 'Width: 1280' <<<"$geometry" || fail "width: $geometry"
grep -q 'Height: 820' <<<"$geometry" || fail "height: $geometry"
# The icons are set right after the window maps.
for _ in $(seq 300); do
  xprop -len 1000000 -id "$window" _NET_WM_ICON | grep -q 'Icon (256 x 256)' && break
  sleep 0.1
done
xprop -len 1000000 -id "$window" _NET_WM_ICON | grep -q 'Icon (256 x 256)' || fail "the default icon is not set"

# Prints the window's colours: the number of distinct ones, then the pixel at $1.
colours() {
  import -silent -window "$window" "$E2E_HOME/shot.png"
  convert "$E2E_HOME/shot.png" -format "%k %[pixel:p{$1}]" info:
}

# The page is held, so what shows is the window itself: one colour, the configured one, from the
# first frame that GTK draws (a mapped window may not have drawn it yet).
seen=""
for _ in $(seq 300); do
  seen=$(colours 640,410)
  [ "$seen" = "1 srgb(12,10,26)" ] && break
  sleep 0.1
done
[ "$seen" = "1 srgb(12,10,26)" ] || fail "before the page painted, the window showed (colours, middle) $seen"

# Let the page go; the empty page that follows reports once it has painted. It has no colour of
# its own: the web view's shows.
echo >&"${RECORDER[1]}"
wait "$recorder_pid" || fail "the page did not report its first frames: $(tail -5 "$E2E_HOME/err")"
seen=$(colours 640,410)
[ "$seen" = "1 srgb(12,10,26)" ] || fail "behind the empty page, the window showed (colours, middle) $seen"

kill -TERM "$pid"
wait "$pid" && code=0 || code=$?
[ "$code" = 0 ] || fail "exit code $code after SIGTERM: $(cat "$E2E_HOME/err")"
echo "window main: 1280x820, titled, #0C0A1A before the page painted and behind an empty page"
