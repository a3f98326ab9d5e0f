#!/usr/bin/env bash
# The opener's link handler and the dialog replacements in the real web view.
source "$(dirname "$0")/page_session.sh"
host=$1
if [ "${IN_SESSION:-}" != 1 ]; then IN_SESSION=1 in_session bash "$0" "$@"; exit; fi

open_test_page "$host" /links.html
report=$(page_report)
[ "$(jq '.checked' <<<"$report")" -ge 15 ] || fail "too few link cases ran: $report"
[ "$(jq -c '.failures' <<<"$report")" = "[]" ] || fail "link clicks handled wrongly: $(jq -c '.failures' <<<"$report")"
dialogs='{"alertReturned":true,"confirmReturnedPromise":true,"calls":[{"cmd":"plugin:dialog|message","args":{"message":"hello"}},{"cmd":"plugin:dialog|confirm","args":{"message":"42"}}]}'
[ "$(jq -c '.dialogs' <<<"$report")" = "$dialogs" ] || fail "dialog replacements: $(jq -c '.dialogs' <<<"$report")"
echo "page scripts: $(jq '.checked' <<<"$report") link cases as expected; alert and confirm go to the host"
