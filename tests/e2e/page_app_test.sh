#!/usr/bin/env bash
# The placeholder web UI in the real web view, with a stand-in bridge: it finds the agent by the
# "sidecar-ready" event (a later answer of sidecar_info does not replace it), checks its health
# with the bearer token, then lifts the launch overlay and shows the address, the host's version
# and the last deep link.
source "$(dirname "$0")/page_session.sh"
host=$1
if [ "${IN_SESSION:-}" != 1 ]; then IN_SESSION=1 in_session bash "$0" "$@"; exit; fi

MONDREVIX_TEST_ASSETS=app MONDREVIX_TEST_SCRIPT="$(dirname "$0")/page_fake_bridge.js" open_test_page "$host" ""
report=$(page_report)
agent_port=$(jq -r '[.[] | select(.path == "/health")][0].port' "$RECORDS")
expected=$(jq -cn --arg address "127.0.0.1:$agent_port" \
  '{overlay: "Starting the agent…", address: $address, health: "answering", version: "0.16.8",
    deepLink: "mondrevix://fork/abcd1234"}')
[ "$report" = "$expected" ] || fail "the page showed $report, expected $expected"

health=$(jq -c '[.[] | select(.path == "/health" and .method == "GET")][0] | {authorization, content_type}' "$RECORDS")
[ "$health" = "{\"authorization\":\"Bearer $(printf 'ab%.0s' {1..32})\",\"content_type\":\"application/json\"}" ] ||
  fail "health check sent $health"
[ "$(jq '[.[] | select(.path == "/health" and .method == "GET")] | length' "$RECORDS")" = 1 ] || fail "more than one health try"
calls=$(jq -c '[.[] | select(.path == "/invoke") | .body.cmd] | sort' "$RECORDS")
[ "$calls" = '["plugin:app|version","plugin:event|listen","plugin:event|listen","sidecar_info"]' ] || fail "calls: $calls"
echo "placeholder UI: agent found by its event, health checked with the token, overlay lifted"
