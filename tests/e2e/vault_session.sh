# Shared by the vault tests: the host's item in the test's own keyring, and runs of the vault's
# test host on one step of its page (vault_pages/vault.js).
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
# A host or recorder that a failed check left running ends with the test.
trap '{ kill -KILL "${host_pid:-}" "${recorder_pid:-}" 2>/dev/null || true; }; rm -rf "$E2E_HOME" 2>/dev/null || true' EXIT
target=vault.dev.mondrevix.desktop

# Runs the host on one step of the page; the page ends the host when it has reported. Prints the
# report.
run_step() {
  local step=$1
  shift
  env "$@" MONDREVIX_TEST_STEP="$step" timeout 60 "$host" >"$E2E_HOME/$step.out" 2>"$E2E_HOME/$step.err" ||
    fail "the $step run ended with $?: $(tail -5 "$E2E_HOME/$step.err")"
  sed -n 's/^E2E //p' "$E2E_HOME/$step.out" | jq -cS .
}

# The item's bytes as secret-tool prints them, against the text encoded as UTF-16LE.
item_holds() {
  secret-tool lookup target "$target" >"$E2E_HOME/item"
  printf '%s' "$1" | iconv -f UTF-8 -t UTF-16LE >"$E2E_HOME/expected"
  cmp -s "$E2E_HOME/item" "$E2E_HOME/expected"
}

# Stores standard input as the item, with the attributes that follow the target (the host's by
# default).
store_item() {
  if [ $# = 0 ]; then set -- type 1 user vault; fi
  secret-tool store --label="$target" target "$target" "$@"
}

# The items of the target as secret-tool lists them: a line "item" for each and their attribute
# lines, sorted and joined by ";".
items_found() {
  secret-tool search --all target "$target" 2>&1 | grep -aE '^(\[|attribute\.)' | sed 's/^\[.*/item/' | sort | tr '\n' ';'
}

# The process id of the session's Secret Service.
keyring_pid() {
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.GetConnectionUnixProcessID org.freedesktop.secrets | sed 's/^(uint32 \([0-9]*\),)$/\1/'
}

keyring_running() {
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner org.freedesktop.secrets | grep -q true
}

# Ends the service with the signal $1 (default TERM) and waits until its name is gone.
kill_keyring() {
  kill -"${1:-TERM}" "$(keyring_pid)"
  local deadline=$((SECONDS + 30))
  while keyring_running; do
    [ "$SECONDS" -lt "$deadline" ] || fail "the keyring did not end"
    sleep 0.1
  done
}

lock_keyring() {
  gdbus call --session --dest org.freedesktop.secrets --object-path /org/freedesktop/secrets \
    --method org.freedesktop.Secret.Service.Lock "['/org/freedesktop/secrets/collection/login']" >/dev/null
}

# The id of the keyring's unlock prompt once it shows, waiting up to $1 seconds.
wait_for_prompt() {
  local deadline=$((SECONDS + $1)) id
  while [ "$SECONDS" -lt "$deadline" ]; do
    id=$(search_windows --onlyvisible --class gcr-prompter | head -n 1) || true
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.2
  done
  return 1
}

# Dismisses the prompt as a user does, with Escape, and waits until no prompt shows.
dismiss_prompt() {
  xdotool windowfocus --sync "$1" key Escape
  local deadline=$((SECONDS + 20))
  while search_windows --onlyvisible --class gcr-prompter >/dev/null; do
    [ "$SECONDS" -lt "$deadline" ] || fail "the prompt stayed after Escape"
    sleep 0.2
  done
}

# Starts a recorder for the page to wait at (/next) and the host on one step; sets host_pid.
start_step() {
  local step=$1
  shift
  coproc RECORDER { exec python3 -u "$(dirname "${BASH_SOURCE[0]}")/bridge_recorder.py" "$E2E_HOME" "$E2E_HOME/$step.recorded" 300; }
  recorder_pid=$RECORDER_PID
  read -r -t 30 -u "${RECORDER[0]}" recorder_port || fail "the recorder did not start"
  env "$@" MONDREVIX_TEST_STEP="$step" MONDREVIX_TEST_RECORDER="http://127.0.0.1:$recorder_port" "$host" \
    >"$E2E_HOME/$step.out" 2>"$E2E_HOME/$step.err" &
  host_pid=$!
}

# Lets the page go past its next wait.
release_page() { curl -fsS -X POST "http://127.0.0.1:$recorder_port/release" || fail "the recorder is gone"; }

# The report of step $1 that holds the key $2, waiting up to $3 seconds (default 60).
wait_report() {
  local out=$E2E_HOME/$1.out key=$2
  timeout "${3:-60}" bash -c 'until grep -q "^E2E {\"$1\":" "$2"; do sleep 0.1; done' _ "$key" "$out" ||
    fail "$1: no report of $key: $(tail -5 "$E2E_HOME/$1.err")"
  sed -n "s/^E2E \\({\"$key\":.*\\)/\\1/p" "$out" | jq -cS .
}

# Waits up to 10 s for the host to end by itself and checks its exit code; ends the recorder.
host_ended() {
  local step=$1 deadline=$((SECONDS + 10)) status=0
  while kill -0 "$host_pid" 2>/dev/null; do
    [ "$SECONDS" -lt "$deadline" ] || { kill -KILL "$host_pid"; fail "$step: the host did not end"; }
    sleep 0.1
  done
  wait "$host_pid" || status=$?
  kill "$recorder_pid" 2>/dev/null || true
  wait "$recorder_pid" 2>/dev/null || true
  [ "$status" = 0 ] || fail "$step: the host ended with $status: $(tail -5 "$E2E_HOME/$step.err")"
}
