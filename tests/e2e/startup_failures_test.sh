#!/usr/bin/env bash
# Start-up failures through the real binary: each ends with exit code 101 and its message.
source "$(dirname "$0")/lib.sh"
faults_host=$1

if [ "${IN_SESSION:-}" != 1 ]; then IN_SESSION=1 in_session bash "$0" "$@"; exit; fi

expect_failure() {
  local fault=$1 message=$2 code=0
  MONDREVIX_FAULT=$fault timeout 60 "$faults_host" >/dev/null 2>"$E2E_HOME/err" || code=$?
  [ "$code" = 101 ] || fail "$fault: exit code $code, stderr: $(cat "$E2E_HOME/err")"
  grep -qF -- "$message" "$E2E_HOME/err" || fail "$fault: stderr was: $(cat "$E2E_HOME/err")"
}

expect_failure plugin-setup 'error while building mondrevix desktop: plug-in "faulty" failed to set up: the faulty plug-in refuses'
expect_failure setup-hook 'Failed to setup app: error encountered during setup hook: the agent cannot be started'
expect_failure manage-twice "state for type 'app_lib::Sidecar' is already being managed"
echo "start-up failures end with 101 and their messages"
