#!/usr/bin/env bash
# The native file chooser: a page opens it, the test types a path into it as a person would and
# confirms; Escape gives null; "multiple" gives a list and "directory" a folder. While each is
# open the page's other calls are answered. Bad options are refused before anything shows.
source "$(dirname "$0")/page_session.sh"
host=$1
if [ "${IN_SESSION:-}" != 1 ]; then IN_SESSION=1 in_session bash "$0" "$@"; exit; fi

# Each chooser starts in this folder: in the list of recent files, where it would start
# otherwise, a typed path is not taken on Return.
docs="$E2E_HOME/my docs"
mkdir -p "$docs/a folder"
echo one >"$docs/one.txt"
echo two >"$docs/two.txt"
jq -rn --arg docs "$docs" '"window.__DIALOGS__ = " + ([
  {multiple: "yes"},
  {title: "Pick one", defaultPath: $docs},
  {title: "Cancel me"},
  {title: "Pick several", multiple: true, defaultPath: $docs, filters: [{name: "Text", extensions: ["txt"]}]},
  {title: "Pick a folder", directory: true, defaultPath: $docs}] | tojson) + ";"' >"$E2E_HOME/dialogs.js"

MONDREVIX_TEST_SCRIPT=$E2E_HOME/dialogs.js open_test_page "$host" /dialog.html &
page=$!

# Waits for the chooser titled $1 and gives it the keys that follow, each a word for xdotool or,
# after "type", a text to type.
answer() {
  local chooser
  chooser=$(wait_for_window "$1") || fail "no chooser titled '$1'"
  shift
  xdotool windowfocus --sync "$chooser"
  while [ $# -gt 0 ]; do
    if [ "$1" = type ]; then xdotool type --delay 10 "$2"; shift 2; else xdotool key "$1"; shift; fi
  done
}
answer "Pick one" ctrl+l type "$docs/one.txt" Return
answer "Cancel me" Escape
answer "Pick several" ctrl+l type "$docs/two.txt" Return
answer "Pick a folder" ctrl+l type "$docs/a folder" Return
wait "$page" || fail "the page did not report"

invalid='invalid argument `options` of command `plugin:dialog|open`: `multiple` must be a boolean, got string'
expected=$(jq -cn --arg docs "$docs" --arg invalid "$invalid" '[
  {versionWhileOpen: null, answer: {error: $invalid}},
  {versionWhileOpen: "0.16.8", answer: {value: ($docs + "/one.txt")}},
  {versionWhileOpen: "0.16.8", answer: {value: null}},
  {versionWhileOpen: "0.16.8", answer: {value: [($docs + "/two.txt")]}},
  {versionWhileOpen: "0.16.8", answer: {value: ($docs + "/a folder")}}]')
[ "$(page_report)" = "$expected" ] || fail "the page got $(page_report)"
echo "dialog: a typed path, null on Escape, a list, a folder; the page was answered while each was open"
