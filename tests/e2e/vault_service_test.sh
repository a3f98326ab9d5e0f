#!/usr/bin/env bash
# The Secret Service can prompt, die, come back and stall; the host's main loop never waits for it.
# - An unlock prompt in front of the user: the page's other commands are answered, a second launch
#   is answered, and SIGTERM ends the host with 0 at once.
# - The service killed: a set is rejected with the 1312 text; once the service is started again the
#   next set reaches it, and secret-tool reads what it wrote.
# - The service stopped, so that calls get no answer: a set is rejected with the 1312 text after the
#   time limit, the page's other commands are answered meanwhile, and SIGTERM ends the host with 0
#   at once while the next set still waits.
source "$(dirname "$0")/vault_session.sh"
host=$1
if [ "${IN_SESSION:-}" != 1 ]; then
  # The session's bus starts no Secret Service by itself: a killed one stays gone until the test
  # starts it again.
  mkdir -p "$XDG_DATA_HOME/dbus-1/services"
  printf '[D-BUS Service]\nName=org.freedesktop.secrets\nExec=/bin/false\n' \
    >"$XDG_DATA_HOME/dbus-1/services/org.freedesktop.secrets.service"
  IN_SESSION=1 in_session bash "$0" "$@"
  exit
fi

start_keyring
printf '{"a":"kept"}' | iconv -f UTF-8 -t UTF-16LE | store_item
gone=$(jq -cn --arg m "Couldn't access platform secure storage: Windows ERROR_NO_SUCH_LOGON_SESSION" '{rejected: $m}')
# The report $1 of a version call answered while the vault's call $2 was still waiting.
answered_meanwhile() { jq -e "(.$1.resolved | type == \"string\") and .$1.$2" >/dev/null; }
# SIGTERM while the vault's call still waits ends the host at once, with 0.
terminate() {
  kill -0 "$host_pid" 2>/dev/null || fail "$1: the host ended before SIGTERM"
  kill -TERM "$host_pid"
  host_ended "$1"
}

lock_keyring
start_step prompt
wait_report prompt asked >/dev/null
prompt=$(wait_for_prompt 60) || fail "no unlock prompt showed: $(tail -5 "$E2E_HOME/prompt.err")"
release_page
wait_report prompt versionWhilePrompted | answered_meanwhile versionWhilePrompted getWaiting ||
  fail "prompt: $(wait_report prompt versionWhilePrompted)"
timeout 30 "$host" >"$E2E_HOME/second.out" 2>&1 || fail "the second launch ended with $?: $(tail -5 "$E2E_HOME/second.out")"
terminate prompt
dismiss_prompt "$prompt"
kill_keyring
start_keyring

start_step killed
[ "$(wait_report killed loaded)" = '{"loaded":{"resolved":"kept"}}' ] || fail "killed: the item was not loaded"
kill_keyring
release_page
[ "$(wait_report killed setWhileGone)" = "{\"setWhileGone\":$gone}" ] || fail "killed: $(wait_report killed setWhileGone)"
start_keyring
release_page
[ "$(wait_report killed setAgain)" = '{"setAgain":{"resolved":null}}' ] || fail "killed: $(wait_report killed setAgain)"
host_ended killed
item_holds '{"a":"kept","b":"2"}' || fail "after the restart the item holds: $(iconv -f UTF-16LE -t UTF-8 <"$E2E_HOME/item")"

start_step stalled
[ "$(wait_report stalled loaded)" = '{"loaded":{"resolved":"kept"}}' ] || fail "stalled: the item was not loaded"
stopped=$(keyring_pid)
kill -STOP "$stopped"
release_page
wait_report stalled versionWhileStalled | answered_meanwhile versionWhileStalled setWaiting ||
  fail "stalled: $(wait_report stalled versionWhileStalled)"
[ "$(wait_report stalled setWhileStalled)" = "{\"setWhileStalled\":$gone}" ] ||
  fail "stalled: $(wait_report stalled setWhileStalled)"
terminate stalled
kill -KILL "$stopped"
echo "vault: a prompt, a killed and a stalled service hold neither the page nor SIGTERM; a restarted service is reached again"
