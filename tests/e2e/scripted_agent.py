#!/usr/bin/env python3
"""A scripted stand-in for the agent, placed beside a test copy of the host.

Writes what it was started with (pid, parent, arguments, environment) to
$MONDREVIX_TEST_AGENT_RECORD/<pid>.json, then follows the steps of the JSON list in the file
$MONDREVIX_TEST_AGENT_PLAN:
  ["out", text] / ["err", text]  a line on standard output / error
  ["raw", hex]                   bytes on standard output, as given
  ["lines", n]                   the lines "line 0" to "line n-1" on standard output
  ["signal", name] / ["await", name]  through the test's recorder
  ["exit", code]
After the last step it stays until it is killed. What it reads on standard input is written to
<pid>.stdin once standard input ends.
"""
import json
import os
import sys
import threading
import urllib.request

record_dir = os.environ["MONDREVIX_TEST_AGENT_RECORD"]
recorder = os.environ["MONDREVIX_TEST_RECORDER"]
pid = os.getpid()


def write_record(name, data):
    path = os.path.join(record_dir, f"{pid}.{name}")
    with open(path + ".part", "wb") as out:
        out.write(data)
    os.rename(path + ".part", path)


def read_stdin():
    data = sys.stdin.buffer.read()
    write_record("stdin", data)


write_record("json", json.dumps({"pid": pid, "ppid": os.getppid(), "args": sys.argv[1:],
                                 "env": dict(os.environ)}).encode())
threading.Thread(target=read_stdin, daemon=True).start()

out, err = sys.stdout.buffer, sys.stderr.buffer
with open(os.environ["MONDREVIX_TEST_AGENT_PLAN"]) as plan_file:
    plan = json.load(plan_file)
for step, *values in plan:
    if step == "out":
        out.write(values[0].encode() + b"\n")
    elif step == "err":
        err.write(values[0].encode() + b"\n")
    elif step == "raw":
        out.write(bytes.fromhex(values[0]))
    elif step == "lines":
        out.write("".join(f"line {i}\n" for i in range(values[0])).encode())
    elif step == "signal":
        urllib.request.urlopen(urllib.request.Request(f"{recorder}/signal/{values[0]}", data=b"", method="POST"))
    elif step == "await":
        urllib.request.urlopen(f"{recorder}/await/{values[0]}", timeout=120)
    elif step == "exit":
        out.flush()
        err.flush()
        os._exit(values[0])
    out.flush()
    err.flush()
threading.Event().wait()
