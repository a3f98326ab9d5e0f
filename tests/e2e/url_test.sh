#!/usr/bin/env bash
# Our URL parser against the web view's own URL object: the page parses every input of the case
# table with `new URL()`, url-dump parses them with ours, and both must give the same components
# and serialization, which must also be what the table (checked by the unit tests) expects.
source "$(dirname "$0")/page_session.sh"
host=$1 dump=$2 cases=$3
if [ "${IN_SESSION:-}" != 1 ]; then IN_SESSION=1 in_session bash "$0" "$@"; exit; fi

script=$E2E_HOME/cases.js
{ printf 'window.__URL_CASES__ = '; jq -c . "$cases"; printf ';\n'; } >"$script"
MONDREVIX_TEST_SCRIPT=$script open_test_page "$host" /url.html
web=$(page_report)
ours=$("$dump" "$cases" | jq -c 'map(del(.error))')
[ "$(jq length <<<"$web")" = "$(jq length "$cases")" ] || fail "the page reported $(jq length <<<"$web") cases"

# The table's failures name our error; the page only sees that parsing threw.
expected=$(jq -c 'map(if has("error") then {input, failure: true} else . end)' "$cases")
differences() {
  jq -n -c --argjson a "$1" --argjson b "$2" '[range($a | length) | select($a[.] != $b[.]) | {left: $a[.], right: $b[.]}]'
}
[ "$(differences "$web" "$ours")" = "[]" ] || fail "web view (left) and our parser (right) differ: $(differences "$web" "$ours")"
[ "$(differences "$web" "$expected")" = "[]" ] || fail "web view (left) and the table (right) differ: $(differences "$web" "$expected")"
echo "URL parsing: our parser and the web view agree on all $(jq length "$cases") cases"
