#!/usr/bin/env bash
# Window main, seen from outside the process: title, size and the colour of the empty page.
source "$(dirname "$0")/lib.sh"
host=$1

if [ "${IN_SESSION:-}" != 1 ]; then IN_SESSION=1 in_session bash "$0" "$@"; exit; fi

"$host" >"$E2E_HOME/out" 2>"$E2E_HOME/err" &
pid=$!
window=$(wait_for_window Mondrevix) || fail "window main did not appear"
[ "$(xdotool getwindowname "$window")" = Mondrevix ] || fail "title"
geometry=$(xwininfo -id "$window")
grep -q 'Width: 1280' <<<"$geometry" || fail "width: $geometry"
grep -q 'Height: 820' <<<"$geometry" || fail "height: $geometry"
xprop -len 1000000 -id "$window" _NET_WM_ICON | grep -q 'Icon (256 x 256)' || fail "the default icon is not set"

# The web view paints its background before the (empty) page; sample the middle of the window.
colour=""
for _ in $(seq 50); do
  import -silent -window "$window" "$E2E_HOME/shot.png"
  colour=$(convert "$E2E_HOME/shot.png" -format '%[pixel:p{640,410}]' info:)
  [ "$colour" = "srgb(12,10,26)" ] && break
  sleep 0.1
done
[ "$colour" = "srgb(12,10,26)" ] || fail "background is $colour"

kill -TERM "$pid"
wait "$pid" && code=0 || code=$?
[ "$code" = 0 ] || fail "exit code $code after SIGTERM: $(cat "$E2E_HOME/err")"
echo "window main: 1280x820, titled, #0C0A1A"
