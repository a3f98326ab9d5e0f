#!/usr/bin/env bash
# Opening URLs through the desktop's default handler, a recording one in private XDG folders:
# open_url calls and a link clicked in the placeholder page reach it with the exact URL; URLs
# outside the scope are refused before anything starts; shell metacharacters run nothing.
source "$(dirname "$0")/page_session.sh"
host=$1
if [ "${IN_SESSION:-}" != 1 ]; then IN_SESSION=1 in_session bash "$0" "$@"; exit; fi
source "$(dirname "$0")/desktop.sh"
record_default_handler x-scheme-handler/https x-scheme-handler/http

marker=$E2E_HOME/ran
# If a shell saw this URL, each line of it would touch a marker file.
tricky="https://example.test/?a=\$(touch\${IFS}$marker-1)&b=\`touch\${IFS}$marker-2\`;touch\${IFS}$marker-3|x&c=&&touch\${IFS}$marker-4"
urls=$(jq -n --arg tricky "$tricky" '[
  "file:///etc/passwd", "https://example.test/a\nb", "/relative", "ftp://example.test/", "x-other:thing",
  "https://example.test/direct?x=1#frag", "HTTPS://Example.TEST:443/Up", $tricky]')
jq '"window.__CALLS__ = " + (map({cmd: "plugin:opener|open_url", args: {url: .}}) | tojson) + ";"' -r \
  <<<"$urls" >"$E2E_HOME/calls.js"
MONDREVIX_TEST_SCRIPT=$E2E_HOME/calls.js open_test_page "$host" /calls.html

refused='Not allowed to open url '
expected=$(jq -cn --arg r "$refused" --arg tricky "$tricky" '[
  {error: ($r + "file:///etc/passwd")}, {error: ($r + "https://example.test/a\nb")}, {error: ($r + "/relative")},
  {error: ($r + "ftp://example.test/")}, {error: ($r + "x-other:thing")},
  {value: null}, {value: null}, {value: null}]')
[ "$(page_report)" = "$expected" ] || fail "open_url answered $(page_report)"
opened=$(for _ in 1 2 3; do next_opened; done | sort)
want=$(printf '1|%s\n' "https://example.test/direct?x=1#frag" "https://example.test/Up" "$tricky" | sort)
[ "$opened" = "$want" ] || fail "the handler was started with: $opened"
for n in 1 2 3 4; do [ ! -e "$marker-$n" ] || fail "a shell ran part of the URL ($marker-$n)"; done

# A link over the placeholder page, clicked with the mouse, goes through the opener's link handler.
MONDREVIX_TEST_ASSETS=app MONDREVIX_TEST_SCRIPT="$(dirname "$0")/opener_click.js" start_test_page "$host" ""
window=$(wait_for_window Mondrevix) || { stop_test_page; fail "no window"; }
xdotool mousemove --window "$window" 30 30 click 1
clicked=$(next_opened)
stop_test_page
[ "$clicked" = "1|https://example.test/from-the-placeholder?via=click#top" ] || fail "the click opened: $clicked"
left=$(unread_opened)
[ -z "$left" ] || fail "more was opened: $left"
echo "opener: 3 URLs and a clicked link opened exactly, 5 refused, nothing ran in a shell"
