#!/usr/bin/env python3
"""A file manager on the session bus for the tests: owns org.freedesktop.FileManager1, writes
each ShowItems call as one line "ShowItems|<uri>|<uri>..." to the pipe named by the first
argument, and writes "ready" there once it holds the name. Ends on SIGTERM."""
import signal
import sys

from gi.repository import Gio, GLib

INTERFACE = """
<node>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowItems"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
    <method name="ShowFolders"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
    <method name="ShowItemProperties"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
  </interface>
</node>
"""

pipe_path = sys.argv[1]
loop = GLib.MainLoop()


def write(line):
    with open(pipe_path, "w") as pipe:
        pipe.write(line + "\n")


def on_call(connection, sender, path, interface, method, parameters, invocation):
    uris, _startup_id = parameters.unpack()
    write("|".join([method, *uris]))
    invocation.return_value(None)


def on_bus(connection, name):
    info = Gio.DBusNodeInfo.new_for_xml(INTERFACE).interfaces[0]
    connection.register_object("/org/freedesktop/FileManager1", info, on_call, None, None)


def on_name(connection, name):
    write("ready")


def on_lost(connection, name):
    print("could not own " + name, file=sys.stderr, flush=True)
    loop.quit()


Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.FileManager1", Gio.BusNameOwnerFlags.NONE,
                 on_bus, on_name, on_lost)
GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, loop.quit)
loop.run()
