"""The connection to the session bus and bounded calls over it, failures turned into the
module's errors. One private connection per process, made anew once its bus has gone."""
import os
import threading

from gi.repository import Gio, GLib

from . import errors

DAEMON = 'org.freedesktop.DBus'
DAEMON_PATH = '/org/freedesktop/DBus'

_lock = threading.Lock()
_current = None


class Connection:
    def __init__(self, gio, address):
        self.gio = gio
        self.address = address
        self.passes_fds = bool(gio.get_capabilities() & Gio.DBusCapabilityFlags.UNIX_FD_PASSING)

    def call(self, destination, path, interface, method, parameters, reply_type, timeout, fds=None):
        """The reply's values and the descriptors that came with it (owned by the caller)."""
        fd_list = None
        if fds:
            fd_list = Gio.UnixFDList.new()
            for fd in fds:
                fd_list.append(fd)
        try:
            reply, out = self.gio.call_with_unix_fd_list_sync(
                destination, path, interface, method, parameters,
                GLib.VariantType(reply_type) if reply_type else None,
                Gio.DBusCallFlags.NO_AUTO_START, int(timeout * 1000), fd_list, None)
        except GLib.Error as error:
            raise self.failure(error, destination) from None
        return reply, (out.steal_fds() if out is not None else [])

    def ask_daemon(self, method, parameters, reply_type, timeout):
        return self.call(DAEMON, DAEMON_PATH, DAEMON, method, parameters, reply_type, timeout)[0]

    def has_owner(self, name):
        try:
            return self.ask_daemon('NameHasOwner', GLib.Variant('(s)', (name,)), '(b)', 2.0).unpack()[0]
        except errors.Error:
            return False

    def failure(self, error, destination):
        """The module's error for a failed call to `destination`."""
        if not Gio.DBusError.is_remote_error(error):
            if error.matches(Gio.io_error_quark(), Gio.IOErrorEnum.TIMED_OUT):
                return errors.TimedOut('%s did not answer in time' % destination)
            if self.gio.is_closed() or error.matches(Gio.io_error_quark(), Gio.IOErrorEnum.CLOSED):
                return errors.BusLost('the connection to the session bus was lost')
            return errors.Error(error.message)
        name = Gio.DBusError.get_remote_error(error)
        Gio.DBusError.strip_remote_error(error)
        message = error.message
        if name in ('org.freedesktop.DBus.Error.ServiceUnknown', 'org.freedesktop.DBus.Error.NameHasNoOwner'):
            return errors.NotRunning('%s is not on the bus: %s' % (destination, message), name)
        if name == 'org.freedesktop.DBus.Error.NoReply':
            if self.has_owner(destination):
                return errors.TimedOut('%s did not answer: %s' % (destination, message), name)
            return errors.NotRunning('%s ended before it answered' % destination, name)
        if name in ('org.varnel.Broker.Error.Disconnected', 'org.freedesktop.DBus.Error.UnknownObject'):
            return errors.NotFound(message, name)
        if name == 'org.varnel.Broker.Error.TooLarge':
            return errors.TooLarge(message, name)
        return errors.Refused(message, name)


def _address():
    address = os.environ.get('DBUS_SESSION_BUS_ADDRESS')
    if address:
        return address
    try:
        return Gio.dbus_address_get_for_bus_sync(Gio.BusType.SESSION, None)
    except GLib.Error as error:
        raise errors.BusUnreachable('(none)', error.message) from None


def connect(timeout):
    """The process's connection, made within `timeout` seconds when there is none yet or
    its bus has gone."""
    global _current
    with _lock:
        if _current is not None and not _current.gio.is_closed():
            return _current
        address = _address()
        # A bus that accepts and never speaks would hold the handshake for ever.
        cancellable = Gio.Cancellable()
        timer = threading.Timer(timeout, cancellable.cancel)
        timer.start()
        try:
            gio = Gio.DBusConnection.new_for_address_sync(
                address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
                | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, cancellable)
        except GLib.Error as error:
            reason = 'no answer within %g s' % timeout if cancellable.is_cancelled() else error.message
            raise errors.BusUnreachable(address, reason) from None
        finally:
            timer.cancel()
        _current = Connection(gio, address)
        return _current
