#!/usr/bin/env bash
# The opener's link handler and the dialog replacements in the real web view and bridge; the
# links go to a recording default handler in private XDG folders.
source "$(dirname "$0")/page_session.sh"
host=$1
if [ "${IN_SESSION:-}" != 1 ]; then IN_SESSION=1 in_session bash "$0" "$@"; exit; fi
source "$(dirname "$0")/desktop.sh"
record_default_handler x-scheme-handler/https x-scheme-handler/http x-scheme-handler/mailto x-scheme-handler/tel

open_test_page "$host" /links.html
report=$(page_report)
[ "$(jq '.checked' <<<"$report")" -ge 15 ] || fail "too few link cases ran: $report"
[ "$(jq -c '.failures' <<<"$report")" = "[]" ] || fail "link clicks handled wrongly: $(jq -c '.failures' <<<"$report")"
dialogs='{"alertReturned":true,"confirmReturnedPromise":true,"confirmAnswer":"refused: Command plugin:dialog|confirm not allowed by ACL"}'
[ "$(jq -c '.dialogs' <<<"$report")" = "$dialogs" ] || fail "dialog replacements: $(jq -c '.dialogs' <<<"$report")"
want=$(jq -r '.opened[] | "1|" + .' <<<"$report" | sort)
[ "$(wc -l <<<"$want")" = 6 ] || fail "the page expected other links to open: $want"
opened=$(for _ in 1 2 3 4 5 6; do next_opened; done | sort)
[ "$opened" = "$want" ] || fail "the desktop opened $opened, expected $want"
left=$(unread_opened)
[ -z "$left" ] || fail "more was opened: $left"
echo "page scripts: $(jq '.checked' <<<"$report") link cases as expected, 6 opened by the desktop; alert and confirm refused by the host"
