"""What a screen reader is told about a running program, read through AT-SPI.

    accessible_tree.py PID   the accessible tree of the program with process id PID: one
                             JSON object a line, parents before children, with depth,
                             role, name, description and the states "focused" and "enabled"
    accessible_tree.py 0     only connects, which starts the accessibility bus
    accessible_tree.py --announcements
                             a line "listening" once subscribed, then one JSON object a
                             line for every change of description that any program
                             announces: pid, role, name and the new description; runs
                             until it is ended, or for LISTEN_SECONDS at most

Exits 3 while no program with that process id is on the accessibility bus, and 4 when the
tree changed under the walk, so that callers ask again.
"""
import json
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

NOT_THERE = 3
CHANGED = 4
LISTEN_SECONDS = 240


def walk(accessible, depth):
    states = accessible.get_state_set()
    yield {
        "depth": depth,
        "role": accessible.get_role_name(),
        "name": accessible.get_name(),
        "description": accessible.get_description(),
        "focused": states.contains(Atspi.StateType.FOCUSED),
        "enabled": states.contains(Atspi.StateType.SENSITIVE),
    }
    for index in range(accessible.get_child_count()):
        child = accessible.get_child_at_index(index)
        if child is not None:
            yield from walk(child, depth + 1)


def program(desktop, pid):
    for index in range(desktop.get_child_count()):
        application = desktop.get_child_at_index(index)
        if application is not None and application.get_process_id() == pid:
            return application
    return None


def announced(event):
    source = event.source
    try:
        print(json.dumps({"pid": source.get_process_id(), "role": source.get_role_name(),
                          "name": source.get_name(), "description": source.get_description()}), flush=True)
    except GLib.Error as error:
        print(error.message, file=sys.stderr)


def listen():
    listener = Atspi.EventListener.new(announced)
    listener.register("object:property-change:accessible-description")
    print("listening", flush=True)
    loop = GLib.MainLoop()
    GLib.timeout_add_seconds(LISTEN_SECONDS, loop.quit)
    loop.run()
    return 0


def main():
    # Every call into a program is bounded: one that hangs must not hang the test.
    Atspi.set_timeout(3000, 10000)
    if sys.argv[1] == "--announcements":
        return listen()
    pid = int(sys.argv[1])
    try:
        desktop = Atspi.get_desktop(0)
        if pid == 0:
            desktop.get_child_count()
            return 0
        application = program(desktop, pid)
        if application is None:
            return NOT_THERE
        lines = [json.dumps(node) for node in walk(application, 0)]
    except GLib.Error as error:
        print(error.message, file=sys.stderr)
        return CHANGED
    print("\n".join(lines))
    return 0


if __name__ == "__main__":
    sys.exit(main())
