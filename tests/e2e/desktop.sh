# Shared by the tests of opening and revealing: a recording default handler in the private XDG
# folders and a recording file manager on the session bus, both reporting to one pipe.
# Source after lib.sh, inside the session.

OPENED_PIPE=$E2E_HOME/opened
export OPENED_PIPE
mkfifo "$OPENED_PIPE"
# Held open for reading and writing, so writers never block and reads wait for a line.
exec 7<>"$OPENED_PIPE"

# Makes the recording handler the desktop's default for each MIME type given.
record_default_handler() {
  local apps=$XDG_DATA_HOME/applications
  mkdir -p "$apps" "$XDG_CONFIG_HOME" "$E2E_HOME/bin"
  install -m 755 "$(dirname "${BASH_SOURCE[0]}")/record_open.sh" "$E2E_HOME/bin/record-open"
  local types
  types=$(printf '%s;' "$@")
  printf '[Desktop Entry]\nType=Application\nName=Recorder\nExec=%s %%u\nMimeType=%s\nNoDisplay=true\n' \
    "$E2E_HOME/bin/record-open" "$types" >"$apps/test-recorder.desktop"
  { echo "[Default Applications]"; printf '%s=test-recorder.desktop\n' "$@"; } >"$XDG_CONFIG_HOME/mimeapps.list"
  local type
  for type in "$@"; do
    [ "$(xdg-mime query default "$type")" = test-recorder.desktop ] || fail "the recorder is not the default for $type"
  done
}

# Prints the next line that the handler or the file manager wrote, waiting up to 30 seconds.
next_opened() {
  local line
  read -r -t 30 -u 7 line || fail "nothing was opened"
  printf '%s\n' "$line"
}

# Prints every line written so far that nobody read; nothing when none.
unread_opened() {
  local line
  while read -r -t 0 -u 7 && read -r -u 7 line; do printf '%s\n' "$line"; done
}

# Starts the recording file manager and waits until it owns its name.
start_file_manager() {
  # The system's own Python, which has the GObject bindings.
  /usr/bin/python3 -u "$(dirname "${BASH_SOURCE[0]}")/file_manager.py" "$OPENED_PIPE" &
  file_manager_pid=$!
  [ "$(next_opened)" = ready ] || fail "the file manager did not start"
}

stop_file_manager() {
  kill -TERM "$file_manager_pid"
  wait "$file_manager_pid" || true
}
