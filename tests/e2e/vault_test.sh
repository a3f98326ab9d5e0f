#!/usr/bin/env bash
# The vault through the real bridge with a private keyring: a page sets secrets, a later run of
# the host gets them back, secret-tool finds the item and its UTF-16LE bytes are the stored text;
# an item that cannot be read, or no session bus at all, leaves the vault unavailable with its
# texts and the item untouched; the window never goes to a page of another origin, key or not.
source "$(dirname "$0")/vault_session.sh"
host=$1
if [ "${IN_SESSION:-}" != 1 ]; then IN_SESSION=1 in_session bash "$0" "$@"; exit; fi

here=$(dirname "$0")
start_keyring

tricky='quote " backslash \ line
feed é'

report=$(run_step first)
expected=$(jq -cnS '
  {before: {resolved: null},
   set: [range(5) | {resolved: null}],
   deleteAbsent: {resolved: null},
   numberValue: {rejected: "invalid argument `value` of command `secret_set`: expected a text, got number"},
   noArguments: {rejected: "invalid argument `name` of command `secret_set`: missing"},
   binary: {rejected: "invalid argument `name` of command `secret_get`: the arguments are a binary payload, not JSON"},
   nearMisses: ["Secret_get", "secret_get ", "secretget", "secret_Set", "secretdelete"]
     | map({rejected: "Command \(.) not found"})}')
[ "$report" = "$expected" ] || fail "the first run saw: $report"
item_holds '{"B":"3","a":"1","b":"2","token":"quote \" backslash \\ line\nfeed é"}' ||
  fail "the item holds: $(iconv -f UTF-16LE -t UTF-8 <"$E2E_HOME/item" || od -c "$E2E_HOME/item")"
found=$(secret-tool search --all target "$target" 2>&1 | grep -aE '^(label|attribute\.(target|type|user)) = ' | sort | tr '\n' ';')
[ "$found" = "attribute.target = $target;attribute.type = 1;attribute.user = vault;label = $target;" ] ||
  fail "secret-tool found: $found"

# A new run reads the item back; then the page tries to take the window, with the invoke key, to a
# page of another origin, which the host refuses: that page never runs.
coproc RECORDER { python3 -u "$here/bridge_recorder.py" "$here/vault_remote" "$E2E_HOME/remote.json" 60; }
recorder_pid=$RECORDER_PID
read -r -t 30 -u "${RECORDER[0]}" port || fail "the recorder did not start"
MONDREVIX_TEST_STEP=kept MONDREVIX_TEST_RECORDER="http://127.0.0.1:$port" "$host" >"$E2E_HOME/kept.out" 2>"$E2E_HOME/kept.err" &
host_pid=$!
refusal="[trellis][WARN] a window's page was kept from leaving the app for http://127.0.0.1:$port/remote.html"
timeout 60 bash -c 'until grep -qF -- "$1" "$2"; do sleep 0.2; done' _ "$refusal" "$E2E_HOME/kept.out" ||
  fail "the page of another origin was not refused: $(tail -5 "$E2E_HOME/kept.err")"
kill -TERM "$host_pid"
wait "$host_pid" || true
curl -fsS -X POST "http://127.0.0.1:$port/done" || fail "the recorder is gone"
wait "$recorder_pid" || true
report=$(sed -n 's/^E2E //p' "$E2E_HOME/kept.out" | jq -cS .)
[ "$report" = '{"a":{"resolved":"1"},"b":{"resolved":null},"deleteB":{"resolved":null},"tokenUnchanged":true}' ] ||
  fail "the second run saw: $report"
[ "$(jq -c . "$E2E_HOME/remote.json")" = "[]" ] || fail "the other origin ran: $(cat "$E2E_HOME/remote.json")"
item_holds '{"B":"3","a":"1","token":"quote \" backslash \\ line\nfeed é"}' ||
  fail "after the second run the item holds: $(iconv -f UTF-16LE -t UTF-8 <"$E2E_HOME/item")"

# Each case: how the item is left, the environment of the run, the reason the vault gives.
unavailable() {
  local name=$1 reason=$2
  shift 2
  cp "$E2E_HOME/item" "$E2E_HOME/before" 2>/dev/null || true
  report=$(run_step unavailable "$@")
  mv "$E2E_HOME/unavailable.out" "$E2E_HOME/$name.out"
  local message="Mondrevix could not open its keychain item, so nothing can be saved ($reason). Restart Mondrevix and choose Always Allow."
  expected=$(jq -cnS --arg m "$message" '{get: {resolved: null}, set: {rejected: $m}, delete: {rejected: $m}, getAgain: {resolved: null}}')
  [ "$report" = "$expected" ] || fail "$name: the page saw: $report"
  warnings=$(grep -c "\[app_lib::vault\]\[WARN\] keychain not available, running without stored sign-ins: $reason\$" "$E2E_HOME/$name.out" || true)
  [ "$warnings" = 1 ] || fail "$name: $warnings warning records: $(grep vault "$E2E_HOME/$name.out")"
}

printf abc | store_item
unavailable odd-bytes "Data is not UTF-8 encoded"
[ "$(secret-tool lookup target "$target")" = abc ] || fail "the item of odd length was changed"

printf '{"a":1}' | iconv -f UTF-8 -t UTF-16LE | store_item
unavailable unreadable "the stored item is not readable (a member's value is a number, not a string)"
item_holds '{"a":1}' || fail "the unreadable item was changed"

unavailable no-bus "Couldn't access platform secure storage: Windows ERROR_NO_SUCH_LOGON_SESSION" \
  DBUS_SESSION_BUS_ADDRESS="unix:path=$E2E_HOME/no-bus"
item_holds '{"a":1}' || fail "the item was changed without a bus"

# A NUL inside the text, or a byte-order mark before it: the JSON parser alone would read {"a":"1"}
# and the next change would write the item back without the rest.
not_json() {
  local name=$1 bytes=$2 reason=$3
  printf "$bytes" | iconv -f UTF-8 -t UTF-16LE | store_item
  secret-tool lookup target "$target" >"$E2E_HOME/$name.stored"
  unavailable "$name" "the stored item is not readable ($reason)"
  secret-tool lookup target "$target" | cmp -s - "$E2E_HOME/$name.stored" || fail "$name: the item was changed"
}
not_json nul '{"a":"1"}\0{"b":"2"}' "a NUL character at line 1 column 10"
not_json bom '\xef\xbb\xbf{"a":"1"}' "a byte-order mark before the value at line 1 column 3"
echo "vault: secrets kept across runs and found by secret-tool; unreadable items (a NUL or a byte-order mark included) and no bus leave the vault unavailable; another origin refused"
