#!/usr/bin/env bash
# The installed host: `cmake --install` into a fresh prefix puts the entry, its library, the
# stand-in agent and the resource folder there and nothing of the tests or benchmarks; the host
# started through prefix/bin/mondrevix runs from there, and its page shows the agent's address
# (read as a screen reader reads it).
source "$(dirname "$0")/lib.sh"
cmake=$1 build=$2
if [ "${IN_SESSION:-}" != 1 ]; then IN_SESSION=1 in_session bash "$0" "$@"; exit; fi

prefix=$E2E_HOME/prefix
"$cmake" --install "$build" --prefix "$prefix" >"$E2E_HOME/install.out" || fail "install: $(cat "$E2E_HOME/install.out")"
installed=$(cd "$prefix" && find . -mindepth 1 -printf '%y %p\n' | sort)
expected='d ./bin
d ./lib
d ./lib/mondrevix
d ./lib/mondrevix/bin
d ./lib/mondrevix/bin/templates
d ./lib/mondrevix/lib
f ./lib/mondrevix/bin/mondrevix
f ./lib/mondrevix/bin/mondrevix-agent
f ./lib/mondrevix/lib/libmondrevix-host.so
l ./bin/mondrevix'
[ "$installed" = "$expected" ] || fail "installed: $installed"
[ "$(readlink "$prefix/bin/mondrevix")" = ../lib/mondrevix/bin/mondrevix ] ||
  fail "bin/mondrevix links to $(readlink "$prefix/bin/mondrevix")"

# The page is read through the accessibility bus, which the other tests leave off.
unset NO_AT_BRIDGE
"$prefix/bin/mondrevix" >"$E2E_HOME/out" 2>"$E2E_HOME/err" &
host_pid=$!
shown=$(/usr/bin/python3 "$(dirname "$0")/page_facts.py" 60) ||
  fail "the page showed nothing: $(tail -5 "$E2E_HOME/err") $(cat "$E2E_HOME/out")"
port=$(sed -n 's/.*\[sidecar\]\[INFO\] ready on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$E2E_HOME/out")
agent_pid=$(sed -n 's/.*\[sidecar\]\[WARN\] mondrevix-agent \([0-9]*\): starting$/\1/p' "$E2E_HOME/out")
[ -n "$port" ] && [ -n "$agent_pid" ] || fail "no handshake or start line: $(cat "$E2E_HOME/out")"
[ "$(jq -c '{Agent, "Agent health"}' <<<"$shown")" = "{\"Agent\":\"127.0.0.1:$port\",\"Agent health\":\"answering\"}" ] ||
  fail "the page showed $shown"
# The program, its library and its agent are the installed ones, and so is the link handler.
[ "$(readlink "/proc/$agent_pid/exe")" = "$prefix/lib/mondrevix/bin/mondrevix-agent" ] ||
  fail "the agent is $(readlink "/proc/$agent_pid/exe")"
grep -qF "$prefix/lib/mondrevix/lib/libmondrevix-host.so" "/proc/$host_pid/maps" || fail "the installed library is not loaded"
grep -qxF "Exec=$prefix/lib/mondrevix/bin/mondrevix %u" "$XDG_DATA_HOME/applications/dev.mondrevix.desktop.desktop" ||
  fail "the link handler: $(cat "$XDG_DATA_HOME/applications/dev.mondrevix.desktop.desktop")"

kill -TERM "$host_pid"
wait "$host_pid" && code=0 || code=$?
[ "$code" = 0 ] || fail "exit code $code after SIGTERM: $(cat "$E2E_HOME/err")"
echo "installed: the program, its library, the agent and the resource folder only; the installed host shows its agent at 127.0.0.1:$port"
