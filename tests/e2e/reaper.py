#!/usr/bin/env python3
"""Runs a command as the adopter of every orphan below it, and collects each one as it ends,
as a system's init does; exits with the command's status. Usage: reaper.py <command...>."""
import ctypes
import os
import subprocess
import sys

PR_SET_CHILD_SUBREAPER = 36
if ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
    sys.exit(f"cannot become a subreaper: {os.strerror(ctypes.get_errno())}")
main = subprocess.Popen(sys.argv[1:])
while True:
    pid, status = os.wait()
    if pid == main.pid:
        sys.exit(os.waitstatus_to_exitcode(status))
