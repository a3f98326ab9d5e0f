#!/usr/bin/env bash
# The app's scheme answers with a Content-Type that a page's fetch() reads, for a script, a style
# sheet, an SVG and a WebAssembly module, which the engine then compiles as it streams.
source "$(dirname "$0")/page_session.sh"
host=$1
if [ "${IN_SESSION:-}" != 1 ]; then IN_SESSION=1 in_session bash "$0" "$@"; exit; fi

open_test_page "$host" /types.html
report=$(page_report)
expected=$(jq -cn '{
  types: {
    "/own.js": {header: "text/javascript", blob: "text/javascript"},
    "/types.css": {header: "text/css", blob: "text/css"},
    "/mark.svg": {header: "image/svg+xml", blob: "image/svg+xml"},
    "/empty.wasm": {header: "application/wasm", blob: "application/wasm"}
  },
  streamed: true}')
[ "$report" = "$expected" ] || fail "the page observed $report, expected $expected"
echo "content types: script, style sheet, SVG and WebAssembly seen by fetch(); the module compiled streaming"
