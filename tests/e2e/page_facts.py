#!/usr/bin/env python3
"""Reads the facts that the placeholder page shows (its description list: "Agent", "Agent health",
...) through the desktop's accessibility bus, as a screen reader reads them. Prints them as one
JSON object once "Agent health" is no longer "checking"; fails after the limit in seconds (the
first argument)."""
import json
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib


def text_of(node):
    return Atspi.Text.get_text(node, 0, Atspi.Text.get_character_count(node))


def facts(node, found):
    """The terms and values of every description list below node, in the page's order."""
    role = node.get_role()
    if role == Atspi.Role.DESCRIPTION_TERM:
        found["term"] = text_of(node)
    elif role == Atspi.Role.DESCRIPTION_VALUE and "term" in found:
        found["facts"][found.pop("term")] = text_of(node)
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            facts(child, found)
    return found["facts"]


def read_host():
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_name() == "mondrevix":
            return facts(app, {"facts": {}})
    return {}


deadline = time.monotonic() + float(sys.argv[1])
shown = {}
while time.monotonic() < deadline:
    try:
        shown = read_host()
    except GLib.Error:
        shown = {}  # The tree changed while it was read: read it again.
    if shown.get("Agent health", "checking") != "checking":
        print(json.dumps(shown))
        sys.exit(0)
    time.sleep(0.2)
sys.exit(f"the page showed no agent's health: {shown}")
