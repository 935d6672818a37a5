"""Following a picture's writes: its host's signals, taken on a main context of their own so
that nothing else of the program needs a main loop."""
import time
import weakref

from gi.repository import Gio, GLib

from . import errors
from .bus import DAEMON, DAEMON_PATH

# How often a wait looks whether the connection closed: its closed signal is emitted on
# the main context of whoever made it, which nobody may run.
_CLOSED_CHECK_MS = 250


class Changes:
    def __init__(self, picture, connection, interface, member, timeout):
        self._picture = picture
        self._connection = connection
        self._timeout = timeout
        self._context = GLib.MainContext.new()
        self._pending = 0
        self._gone = False
        gio = connection.gio

        def changed(*_):
            self._pending += 1

        def owner_changed(_gio, _sender, _path, _interface, _member, parameters, _data):
            if not parameters.unpack()[2]:
                self._gone = True

        self._context.push_thread_default()
        try:
            subscriptions = [
                gio.signal_subscribe(picture.bus_name, interface, member, picture.path, None,
                                     Gio.DBusSignalFlags.NONE, changed, None),
                gio.signal_subscribe(DAEMON, DAEMON, 'NameOwnerChanged', DAEMON_PATH, picture.bus_name,
                                     Gio.DBusSignalFlags.NONE, owner_changed, None)]
        finally:
            self._context.pop_thread_default()
        self._unsubscribe = weakref.finalize(self, lambda: [gio.signal_unsubscribe(s) for s in subscriptions])
        # The daemon takes a connection's messages in order: once it answers, the matches
        # that the subscriptions sent are in place.
        connection.ask_daemon('GetId', None, '(s)', picture.timeout)

    def __iter__(self):
        return self

    def __next__(self):
        deadline = None if self._timeout is None else time.monotonic() + self._timeout
        while not self._pending:
            if not self._unsubscribe.alive:
                raise StopIteration
            if self._gone:
                raise errors.NotRunning('the picture\'s host %s has gone' % self._picture.bus_name)
            if self._connection.gio.is_closed():
                raise errors.BusLost('the connection to the session bus was lost')
            left_ms = _CLOSED_CHECK_MS if deadline is None else int((deadline - time.monotonic()) * 1000)
            if left_ms <= 0:
                self.close()
                raise StopIteration
            self._wait(min(left_ms, _CLOSED_CHECK_MS))
        self._pending -= 1
        return self._picture

    def close(self):
        """Stops following; the iteration ends."""
        self._unsubscribe()

    def _wait(self, milliseconds):
        timer = GLib.timeout_source_new(milliseconds)
        timer.set_callback(lambda *_: False)
        timer.attach(self._context)
        try:
            self._context.iteration(True)
        finally:
            timer.destroy()
