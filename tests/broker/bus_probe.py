#!/usr/bin/env python3
"""A generic client of the cross-process tests, written against python-dbus alone, as a
program that knows nothing of the broker would be.

  bus_probe.py call DEST PATH INTERFACE MEMBER SIGNATURE [JSON-ARGUMENTS]
      prints "reply <values>" or "error <error name>"
  bus_probe.py watch DEST PATH
      prints "watching" once subscribed, then a line per signal from PATH: "<interface>.<member>
      <arguments>"; after each PropertiesChanged one "read <name> <value>" per invalidated
      property, read with Get as a watcher that wants the new value does. Runs until killed,
      at most a minute.
"""

import json
import sys

import dbus
import dbus.mainloop.glib
from gi.repository import GLib

PROPERTIES = "org.freedesktop.DBus.Properties"


def plain(value):
    """A D-Bus value as plain Python, so that it prints the same whatever its wrapper."""
    if isinstance(value, (dbus.Array, list)):
        return [plain(item) for item in value]
    if isinstance(value, (dbus.Struct, tuple)):
        return tuple(plain(item) for item in value)
    if isinstance(value, dbus.Dictionary):
        return {plain(key): plain(item) for key, item in value.items()}
    if isinstance(value, (dbus.String, dbus.ObjectPath, dbus.Signature)):
        return str(value)
    if isinstance(value, dbus.Boolean):
        return bool(value)
    if isinstance(value, (dbus.Byte, dbus.Int16, dbus.UInt16, dbus.Int32, dbus.UInt32, dbus.Int64, dbus.UInt64)):
        return int(value)
    if isinstance(value, dbus.Double):
        return float(value)
    return value


def say(line):
    print(line, flush=True)


def call(bus, destination, path, interface, member, signature, arguments):
    target = bus.get_object(destination, path, introspect=False)
    try:
        reply = target.get_dbus_method(member, interface or None)(*arguments, signature=signature)
        say("reply %r" % (plain(reply),))
    except dbus.exceptions.DBusException as error:
        say("error %s" % error.get_dbus_name())


def watch(bus, destination, path):
    target = bus.get_object(destination, path, introspect=False)

    def received(*arguments, interface=None, member=None):
        say("%s.%s %r" % (interface, member, plain(arguments)))
        if interface == PROPERTIES and member == "PropertiesChanged":
            for name in arguments[2]:
                value = target.Get(arguments[0], name, dbus_interface=PROPERTIES)
                say("read %s %r" % (name, plain(value)))

    bus.add_signal_receiver(received, bus_name=destination, path=path, interface_keyword="interface",
                            member_keyword="member")
    # A round trip to the bus daemon: the subscription is in place once it returns.
    bus.get_name_owner(destination)
    say("watching")
    loop = GLib.MainLoop()
    GLib.timeout_add_seconds(60, loop.quit)
    loop.run()


def main(argv):
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    if len(argv) >= 7 and argv[1] == "call":
        arguments = json.loads(argv[7]) if len(argv) > 7 else []
        call(bus, argv[2], argv[3], argv[4], argv[5], argv[6], arguments)
        return 0
    if len(argv) == 4 and argv[1] == "watch":
        watch(bus, argv[2], argv[3])
        return 0
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
