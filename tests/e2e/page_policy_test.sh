#!/usr/bin/env bash
# The page's security policy in the real web view: scripts only from the page itself,
# connections to 127.0.0.1 at any port, none to a host that the policy does not list.
source "$(dirname "$0")/page_session.sh"
host=$1
if [ "${IN_SESSION:-}" != 1 ]; then IN_SESSION=1 in_session bash "$0" "$@"; exit; fi

open_test_page "$host" /policy.html
report=$(page_report)
expected='{"ownScript":"loaded","foreignScript":"refused","foreignScriptRan":false,"loopback":200,"loopbackOtherPort":200,"unlistedHost":"refused","violations":["connect-src","script-src-elem"]}'
[ "$report" = "$expected" ] || fail "the page observed $report"
# Refused means never asked for: the recorder saw neither request.
forbidden=$(jq -c '[.[] | select(.path == "/foreign.js" or .path == "/unlisted")]' "$RECORDS")
[ "$forbidden" = "[]" ] || fail "refused requests reached the recorder: $forbidden"
echo "page policy: foreign script and unlisted host refused, 127.0.0.1 allowed on two ports"
