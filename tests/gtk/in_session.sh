#!/usr/bin/env bash
# Runs the command with a private home under its own Xvfb and D-Bus session.
source "$(dirname "$0")/../e2e/lib.sh"
in_session "$@"
