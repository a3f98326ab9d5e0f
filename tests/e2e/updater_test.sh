#!/usr/bin/env bash
# The updater in the real host (a test build whose endpoint and key come from the test), against
# a release server on 127.0.0.1 with an installer and signatures made here by minisign:
# 1. every refused release rejects with its own text and leaves no file (an older release's signed
#    installer offered as a newer version is refused before it is fetched, and never runs); the
#    two-call road reports Started, the pieces and Finished, then installs: the installer runs,
#    the host ends 0, and of the run's downloads only the installer's folder is left;
# 2. the one-call road installs the same way;
# 3. a plain-HTTP endpoint is refused; 4. a key that is not a minisign key disables the updater;
# 5. a download at one byte a second is refused within its bound and leaves no folder; SIGTERM
#    leaves no folder of a held or a running download.
source "$(dirname "$0")/lib.sh"
host=$1
if [ "${IN_SESSION:-}" != 1 ]; then IN_SESSION=1 in_session bash "$0" "$@"; exit; fi
here=$(dirname "$0")

release=$E2E_HOME/release
mkdir -p "$release"
minisign -G -W -p "$E2E_HOME/own.pub" -s "$E2E_HOME/own.key" >/dev/null
minisign -G -W -p "$E2E_HOME/other.pub" -s "$E2E_HOME/other.key" >/dev/null
# The installer reports its folder through a pipe that the test reads; the padding makes the
# download come in several pieces.
{
  printf '#!/bin/sh\necho "installed from $(dirname "$0")" > "$MONDREVIX_TEST_INSTALLED"\nexit 0\n'
  head -c 600000 /dev/zero | tr '\0' '#'
  echo
} > "$release/installer"
size=$(stat -c %s "$release/installer")
# A release is signed with its version in the trusted comment.
minisign -S -s "$E2E_HOME/own.key" -m "$release/installer" -x "$release/good.minisig" -t "mondrevix version:0.17.0" >/dev/null
minisign -S -s "$E2E_HOME/own.key" -m "$release/installer" -x "$release/unversioned.minisig" -t "mondrevix 0.17.0" >/dev/null
# An older release, validly signed for its own version.
printf '#!/bin/sh\necho "the old installer ran" > "$MONDREVIX_TEST_INSTALLED"\nexit 0\n' > "$release/old-installer"
minisign -S -s "$E2E_HOME/own.key" -m "$release/old-installer" -x "$release/old.minisig" -t "mondrevix version:0.15.0" >/dev/null
minisign -S -s "$E2E_HOME/other.key" -m "$release/installer" -x "$release/other.minisig" >/dev/null
sed '3s/$/ changed/' "$release/good.minisig" > "$release/bad-global.minisig"
minisign -V -p "$E2E_HOME/own.pub" -x "$release/good.minisig" -m "$release/installer" -q || fail "the tool's own check"
own_key=$(base64 -w0 "$E2E_HOME/own.pub")

# Runs the host on the updater page in `mode` with the server; leaves records-<mode>.json,
# out-<mode>, err-<mode>, the host's exit code in $host_status and its temporary folder in $tmp.
# Off the install roads, once the page has reported, it runs `while_running` (a command, if
# given) and ends the host with SIGTERM.
run_host() {
  local mode=$1 endpoint=$2 key=$3 while_running=${4:-}
  tmp=$E2E_HOME/tmp-$mode
  mkdir -p "$tmp"
  mkfifo "$E2E_HOME/installed-$mode"
  rm -f "$E2E_HOME/records-$mode.json"
  coproc SERVER { exec python3 -u "$here/updater_server.py" "$release" "$E2E_HOME/records-$mode.json" 180; }
  local server_pid=$SERVER_PID port
  read -r -t 30 -u "${SERVER[0]}" port || fail "the release server did not start"
  TMPDIR=$tmp MONDREVIX_TEST_PAGE="updater.html?mode=$mode" MONDREVIX_TEST_RECORDER="http://127.0.0.1:$port" \
    MONDREVIX_TEST_UPDATER_ENDPOINT=${endpoint//PORT/$port} MONDREVIX_TEST_UPDATER_PUBKEY=$key \
    MONDREVIX_TEST_INSTALLED="$E2E_HOME/installed-$mode" \
    "$host" >"$E2E_HOME/out-$mode" 2>"$E2E_HOME/err-$mode" &
  local host_pid=$!
  if [ "$mode" != refusals ] && [ "$mode" != download-and-install ]; then
    timeout 120 bash -c 'until jq -e "any(.[]; .path == \"/report\")" "$1" >/dev/null 2>&1; do sleep 0.2; done' \
      _ "$E2E_HOME/records-$mode.json" || fail "$mode: the page reported nothing: $(tail -5 "$E2E_HOME/err-$mode")"
    kill -0 "$host_pid" 2>/dev/null || fail "$mode: the host ended"
    # The agent starts beside the page: let its handshake reach the output before the host ends.
    timeout 60 bash -c 'until grep -q "\[sidecar\]\[INFO\] ready on 127\.0\.0\.1:" "$1"; do sleep 0.1; done' \
      _ "$E2E_HOME/out-$mode" || true
    [ -z "$while_running" ] || $while_running
    kill -TERM "$host_pid"
  fi
  host_status=0
  wait "$host_pid" || host_status=$?
  kill -TERM "$server_pid" 2>/dev/null || true
  wait "$server_pid" || true
}

# The updater's folders in the host's temporary folder.
update_folders() { compgen -G "$tmp/trellis-update-*" || true; }

# The host ended by itself with 0, the installer ran from its private folder, no run event.
expect_installed() {
  local mode=$1
  [ "$host_status" = 0 ] || fail "$mode: the host ended with $host_status: $(tail -5 "$E2E_HOME/err-$mode")"
  local said
  said=$(timeout 30 cat "$E2E_HOME/installed-$mode") || fail "$mode: the installer did not run"
  local folders=("$tmp"/trellis-update-*)
  [ "${#folders[@]}" = 1 ] && [ "$said" = "installed from ${folders[0]}" ] ||
    fail "$mode: installer said '$said'; folders: ${folders[*]}"
  [ "$(stat -c %a "${folders[0]}/installer")" = 700 ] || fail "$mode: installer mode"
  ! grep -q '^RUN EVENT' "$E2E_HOME/out-$mode" || fail "$mode: run events on the install road: $(grep '^RUN EVENT' "$E2E_HOME/out-$mode")"
  [ "$(jq '[.[] | select(.path == "/files/installer")] | length' "$E2E_HOME/records-$mode.json")" -ge 1 ] ||
    fail "$mode: the installer was never downloaded"
}

report() { jq -c '[.[] | select(.path == "/report")][0].body' "$E2E_HOME/records-$1.json"; }

# 1. Refusals, then the two-call road.
run_host refusals "http://127.0.0.1:PORT/latest.json" "$own_key"
expect_installed refusals
r=$(report refusals)
[ "$r" != null ] || fail "refusals: no report"
expect() {
  local key=$1 prefix=$2 got
  got=$(jq -r --arg key "$key" '.[$key].rejected // ("resolved: " + (.[$key].resolved | tostring))' <<<"$r")
  [[ "$got" == "$prefix"* ]] || fail "$key: got '$got', expected it to begin with '$prefix'"
}
[ "$(jq -c '[.older, .current]' <<<"$r")" = '[{"resolved":null},{"resolved":null}]' ] ||
  fail "older and current releases: $(jq -c '[.older, .current]' <<<"$r")"
expect other "the update was refused: the signature was made by another key (key id "
expect bad-global "the update was refused: the signature's trusted comment is not signed by the key"
expect changed "the update was refused: the signature does not match the file"
expect truncated "the download was cut short: $((size - 100)) of $size bytes arrived"
expect longer "the download is larger than the $((size - 100)) bytes it announced"
expect plain-http-url "the updater fetches only over HTTPS, not from \"http://localhost:"
expect rollback "the update was refused: the signature is for version 0.15.0, not 99.0.0"
expect unversioned "the update was refused: the signature's trusted comment names no version (it must hold \"version:0.17.0\")"
expect unknownRid "no pending update has the rid 987654"
update=$(jq -c '.update | {currentVersion, version, date, body, rid: (.rid | type), raw: .rawJson.version}' <<<"$r")
[ "$update" = '{"currentVersion":"0.16.8","version":"0.17.0","date":"2026-12-01T10:00:00Z","body":"Fixes","rid":"number","raw":"0.17.0"}' ] ||
  fail "check answered $update"
events=$(jq -c --argjson size "$size" '.download.events | {
    first: .[0], last: .[-1], middle: (.[1:-1] | map(.event) | unique),
    sum: (.[1:-1] | map(.data.chunkLength) | add), pieces: (length - 2)}' <<<"$r")
jq -e --argjson size "$size" '.first == {event: "Started", data: {contentLength: $size}} and .last == {event: "Finished"}
    and .middle == ["Progress"] and .sum == $size and .pieces > 1' <<<"$events" >/dev/null ||
  fail "download events: $events"
downloads=$(jq -c '[.[] | select((.path | startswith("/files/")) and (.scenario == "older" or .scenario == "current"))] | length' \
  "$E2E_HOME/records-refusals.json")
[ "$downloads" = 0 ] || fail "an older or current release was downloaded"
[ "$(jq '[.[] | select(.path == "/files/old-installer")] | length' "$E2E_HOME/records-refusals.json")" = 0 ] ||
  fail "the older release's installer was fetched"
echo "refusals: each with its own text, nothing left behind; two calls: events in order, installed, exit 0"

# 2. One call.
run_host download-and-install "http://127.0.0.1:PORT/latest.json" "$own_key"
expect_installed download-and-install
[ "$(report download-and-install | jq -r .update.version)" = 0.17.0 ] || fail "one call: check answered $(report download-and-install)"
echo "one call: installed, exit 0"

# 3. A plain-HTTP endpoint elsewhere than 127.0.0.1.
run_host check "http://localhost:PORT/latest.json" "$own_key"
got=$(report check | jq -r .check.rejected)
[[ "$got" == 'the updater fetches only over HTTPS, not from "http://localhost:'* ]] || fail "plain-HTTP endpoint: $got"
[ -z "$(ls -A "$tmp")" ] || fail "plain-HTTP endpoint left files"
echo "plain-HTTP endpoint: refused"

# 4. A key that is not a minisign key: the updater is left out, start-up goes on.
rm -f "$E2E_HOME/installed-check"
run_host check "http://127.0.0.1:PORT/latest.json" "$(printf 'untrusted comment: x\nRWQ=\n' | base64 -w0)"
got=$(report check | jq -r .check.rejected)
[ "$got" = "Command check not found" ] || fail "disabled updater: check answered $got"
grep -q '\[app_lib\]\[ERROR\] updater disabled: the public key has 2 bytes, not 42$' "$E2E_HOME/out-check" ||
  fail "no disabled record: $(grep -i updater "$E2E_HOME/out-check")"
grep -q '\[sidecar\]\[INFO\] ready on 127.0.0.1:' "$E2E_HOME/out-check" || fail "disabled updater: the agent did not start"
echo "bad key: updater disabled with its record, the agent started"

# 5. A download served at one byte a second is refused once it falls below the floor of 8 KiB a
#    second after its first 30 s (so at about 30 s here), and its folder goes with it. Then the
#    host holds a verified download and has another under way: SIGTERM leaves neither folder.
two_update_folders() {
  [ "$(update_folders | wc -l)" = 2 ] || fail "exit: expected the held and the running download's folders: $(update_folders)"
}
run_host exit "http://127.0.0.1:PORT/latest.json" "$own_key" two_update_folders
r=$(report exit)
got=$(jq -r .slow.rejected <<<"$r")
[[ "$got" == "the download is too slow: "*", below the 8192 bytes a second it must average after its first 30 s" ]] ||
  fail "one byte a second: $got"
jq -e '.seconds < 40' <<<"$r" >/dev/null || fail "one byte a second: refused after $(jq .seconds <<<"$r") s, not at about 30 s"
[ "$(jq -r .held <<<"$r")" = number ] || fail "exit: no download held: $r"
[ "$host_status" = 0 ] || fail "exit: the host ended with $host_status after SIGTERM"
[ -z "$(update_folders)" ] || fail "exit: SIGTERM left $(update_folders)"
echo "one byte a second: refused after $(jq ".seconds * 10 | round / 10" <<<"$r") s with its own text, its folder removed;" \
  "SIGTERM: the held and the running download's folders removed, exit 0"
