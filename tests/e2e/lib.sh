# Shared by the end-to-end tests: a private home, a virtual display and a session bus.
# A test script sources this file, then calls `in_session <command...>`.
set -euo pipefail

E2E_HOME=$(mktemp -d /tmp/mondrevix-e2e.XXXXXX)
# Helper processes of the web view may still be writing there: a failed removal is no failure.
trap 'rm -rf "$E2E_HOME" 2>/dev/null || true' EXIT
export HOME=$E2E_HOME
export XDG_DATA_HOME=$E2E_HOME/data XDG_CONFIG_HOME=$E2E_HOME/config XDG_CACHE_HOME=$E2E_HOME/cache
export XDG_RUNTIME_DIR=$E2E_HOME/runtime
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
export NO_AT_BRIDGE=1 GDK_BACKEND=x11

fail() { echo "FAIL: $*" >&2; exit 1; }

source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/xsession"

# Runs the command under its own Xvfb and D-Bus session. Xvfb takes a free display itself
# (start_xvfb): tests that start together never pick the same one, as they could with
# xvfb-run -a, whose few retries run out when many sessions start at once.
in_session() {
  (
    start_xvfb || { stop_xvfb; fail "Xvfb did not start"; }
    status=0
    dbus-run-session -- "$@" || status=$?
    stop_xvfb
    exit "$status"
  )
}

# A window that goes away while xdotool walks the window tree ends the search with an X error
# (BadWindow); windows come and go while a program starts. Such a search is made again.

# Prints the ids that `xdotool search` finds with the arguments given.
search_windows() {
  local try
  for try in 1 2 3 4 5 6 7 8 9 10; do
    xdotool search "$@" 2>"$E2E_HOME/search.err" && return 0
    grep -q '^X Error' "$E2E_HOME/search.err" || return 1
  done
  return 1
}

# Prints the id of the visible window titled exactly $1, waiting up to $2 seconds.
wait_for_window() {
  local title=$1 limit=${2:-30}
  local deadline=$((SECONDS + limit))
  while [ "$SECONDS" -lt "$deadline" ]; do
    timeout "$((deadline - SECONDS))" xdotool search --sync --onlyvisible --name "^${title}\$" 2>"$E2E_HOME/search.err" |
      head -n 1 && return 0
    grep -q '^X Error' "$E2E_HOME/search.err" || return 1
  done
  return 1
}

# Runs a second launch of program $1 with the arguments after it: it must end with 0 within $2
# seconds and say nothing (no log record reaches its output).
second_launch_of() {
  local program=$1 limit=$2 code=0
  shift 2
  timeout "$limit" "$program" "$@" >"$E2E_HOME/second.out" 2>"$E2E_HOME/second.err" || code=$?
  [ "$code" = 0 ] || fail "a second launch ($*) ended with $code: $(cat "$E2E_HOME/second.err")"
  [ ! -s "$E2E_HOME/second.out" ] && [ ! -s "$E2E_HOME/second.err" ] ||
    fail "a second launch wrote: $(cat "$E2E_HOME/second.out" "$E2E_HOME/second.err")"
}

# Waits up to $3 seconds (default 30) until file $1 holds the line $2 exactly.
wait_for_line() {
  timeout "${3:-30}" bash -c 'until grep -qxF -- "$2" "$1" 2>/dev/null; do sleep 0.1; done' _ "$1" "$2"
}

# Makes a recording program the desktop's default handler for the URL schemes after $1: each
# URL it is started with becomes a line of the file $1. Checked with xdg-mime.
record_default_handlers() {
  local record=$1 apps=$XDG_DATA_HOME/applications scheme
  shift
  mkdir -p "$apps" "$XDG_CONFIG_HOME"
  printf '#!/bin/sh\nprintf "%%s\\n" "$1" >>"%s"\n' "$record" >"$E2E_HOME/record-open"
  chmod +x "$E2E_HOME/record-open"
  {
    printf '[Desktop Entry]\nType=Application\nName=Recording opener\nNoDisplay=true\n'
    printf 'Exec=%s %%u\nMimeType=' "$E2E_HOME/record-open"
    for scheme; do printf 'x-scheme-handler/%s;' "$scheme"; done
    printf '\n'
  } >"$apps/mondrevix-test-open.desktop"
  {
    echo "[Default Applications]"
    for scheme; do echo "x-scheme-handler/$scheme=mondrevix-test-open.desktop"; done
  } >"$XDG_CONFIG_HOME/mimeapps.list"
  for scheme; do
    [ "$(xdg-mime query default "x-scheme-handler/$scheme")" = mondrevix-test-open.desktop ] ||
      fail "the recording handler is not the default for $scheme"
  done
}

# Starts the session's Secret Service: a gnome-keyring whose login keyring is made for the test
# and unlocked, never the user's own. Checks with secret-tool that it keeps an item.
start_keyring() {
  printf test-password | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  # Puts the unlocked daemon on the bus, so that nothing activates a second one.
  gnome-keyring-daemon --start --components=secrets >/dev/null 2>&1
  printf probe | secret-tool store --label=probe e2e-probe 1
  [ "$(secret-tool lookup e2e-probe 1)" = probe ] || fail "the test keyring does not keep items"
  secret-tool clear e2e-probe 1
}
