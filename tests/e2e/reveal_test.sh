#!/usr/bin/env bash
# Revealing a file: the file manager on the session bus is asked to show it by its file:// URI;
# relative and missing paths are refused; without a file manager its folder is opened with the
# default handler for folders.
source "$(dirname "$0")/page_session.sh"
host=$1
if [ "${IN_SESSION:-}" != 1 ]; then IN_SESSION=1 in_session bash "$0" "$@"; exit; fi
source "$(dirname "$0")/desktop.sh"
record_default_handler inode/directory

folder="$E2E_HOME/a folder #1"
mkdir -p "$folder"
echo x >"$folder/file ü.txt"
file=$folder/file\ ü.txt
folder_uri="file://$E2E_HOME/a%20folder%20%231"
file_uri="$folder_uri/file%20%C3%BC.txt"

# Writes the page's calls: reveal_item_in_dir with each "paths" value given as JSON.
reveal_calls() {
  jq -rn '"window.__CALLS__ = " + ([$ARGS.positional[] | fromjson | {cmd: "plugin:opener|reveal_item_in_dir", args: {paths: .}}] | tojson) + ";"' \
    --args "$@" >"$E2E_HOME/calls.js"
}

start_file_manager
reveal_calls "$(jq -cn --arg f "$file" '[$f]')" '["a folder #1/file.txt"]' \
  "$(jq -cn --arg f "$folder/none.txt" '[$f]')" '[]' "$(jq -cn --arg f "$file" '[$f, $f]')" '"/tmp"'
MONDREVIX_TEST_SCRIPT=$E2E_HOME/calls.js open_test_page "$host" /calls.html
invalid='invalid argument `paths` of command `plugin:opener|reveal_item_in_dir`: expected a list of one path'
expected=$(jq -cn --arg missing "$folder/none.txt" --arg invalid "$invalid" '[{value: null},
  {error: "Cannot reveal a folder #1/file.txt: the path is not absolute"},
  {error: ("Cannot reveal " + $missing + ": no such file or folder")},
  {error: $invalid}, {error: $invalid}, {error: $invalid}]')
[ "$(page_report)" = "$expected" ] || fail "reveal_item_in_dir answered $(page_report)"
shown=$(next_opened)
[ "$shown" = "ShowItems|$file_uri" ] || fail "the file manager was asked: $shown"
stop_file_manager

# No file manager: the folder opens with the default handler for folders.
reveal_calls "$(jq -cn --arg f "$file" '[$f]')"
MONDREVIX_TEST_SCRIPT=$E2E_HOME/calls.js open_test_page "$host" /calls.html
[ "$(page_report)" = '[{"value":null}]' ] || fail "reveal_item_in_dir without a file manager answered $(page_report)"
opened=$(next_opened)
# The desktop hands a local folder to its handler as a path.
[ "$opened" = "1|$folder" ] || fail "the folder handler was started with: $opened"
left=$(unread_opened)
[ -z "$left" ] || fail "more was opened: $left"
echo "reveal: the file manager shows the file by its URI; refusals; the folder opens without a file manager"
