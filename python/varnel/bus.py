"""The connection to the session bus and bounded calls over it, failures turned into the
module's errors. One private connection per process, made anew once its bus has gone."""
import fcntl
import os
import threading
import time

from gi.repository import Gio, GLib

from . import errors

DAEMON = 'org.freedesktop.DBus'
DAEMON_PATH = '/org/freedesktop/DBus'
_SEALS = fcntl.F_SEAL_SHRINK | fcntl.F_SEAL_GROW | fcntl.F_SEAL_WRITE | fcntl.F_SEAL_SEAL

_lock = threading.Lock()
_current = None


class Connection:
    def __init__(self, gio, address, timeout):
        self.gio = gio
        self.address = address
        self.timeout = timeout
        self._check = _DescriptorCheck(gio) if _may_pass_descriptors(gio) else None
        self._passes_fds = False

    @property
    def passes_fds(self):
        """Whether calls may carry descriptors and ask for results in them: once the check
        sent right after Hello came back with its memfd. Waited for only here, before the
        first call whose form depends on it."""
        if self._check is not None:
            self._passes_fds = self._check.came_back(self.timeout)
            self._check = None
        return self._passes_fds

    def call(self, destination, path, interface, method, parameters, reply_type, timeout, fds=None):
        """The reply's values and the descriptors that came with it (owned by the caller)."""
        try:
            return self._call(destination, path, interface, method, parameters, reply_type, timeout, fds)
        except errors.BusLost:
            # A link that drops descriptors (an ssh forward) ends the connection at the
            # check, and the daemon reads nothing sent after it: sent again, inline.
            if self._check is None or self._check.came_back(0):
                raise
        self._check = None
        self.gio = _open(self.address, timeout)
        return self._call(destination, path, interface, method, parameters, reply_type, timeout, fds)

    def _call(self, destination, path, interface, method, parameters, reply_type, timeout, fds):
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
        if name == 'org.varnel.Broker.Error.Changed':
            return errors.Changed(message, name)
        return errors.Refused(message, name)


class _DescriptorCheck:
    """A unicast signal to the connection's own name, carrying a small sealed memfd, that
    comes back through the daemon: GDBus agrees to pass descriptors on any unix socket, and
    a forwarded one (ssh) carries the bytes only, whereupon the daemon ends the connection.
    Sent right after Hello, it is back before the replies to the calls sent after it."""
    PATH = '/org/varnel/Broker/DescriptorCheck'
    INTERFACE = 'org.varnel.Broker.DescriptorCheck'
    MEMBER = 'Carried'

    def __init__(self, gio):
        self._gio = gio
        self._answer = None
        self._answered = threading.Event()
        fd = os.memfd_create('varnel-descriptor-check', os.MFD_CLOEXEC | os.MFD_ALLOW_SEALING)
        try:
            os.write(fd, b'\1')
            fcntl.fcntl(fd, fcntl.F_ADD_SEALS, _SEALS)
            self._inode = os.fstat(fd).st_ino
            fds = Gio.UnixFDList.new()
            fds.append(fd)
        finally:
            os.close(fd)
        # A filter sees the message with its descriptors, on GDBus's own thread.
        self._filter = gio.add_filter(self._filtered)
        signal = Gio.DBusMessage.new_signal(self.PATH, self.INTERFACE, self.MEMBER)
        signal.set_destination(gio.get_unique_name())
        signal.set_body(GLib.Variant('(h)', (0,)))
        signal.set_unix_fd_list(fds)
        gio.send_message(signal, Gio.DBusSendMessageFlags.NONE)

    def _filtered(self, connection, message, incoming, *user_data):
        if not (incoming and message.get_member() == self.MEMBER and message.get_path() == self.PATH
                and message.get_interface() == self.INTERFACE):
            return message
        if message.get_sender() == connection.get_unique_name() and self._answer is None:
            self._answer = self._carries_the_memfd(message)
            self._answered.set()
        return None

    def _carries_the_memfd(self, message):
        fds = message.get_unix_fd_list()
        if fds is None or fds.get_length() != 1:
            return False
        fd = fds.get(0)
        try:
            return os.fstat(fd).st_ino == self._inode
        finally:
            os.close(fd)

    def came_back(self, timeout):
        """Whether the memfd came back within `timeout` seconds; False at once when the
        connection closed instead."""
        deadline = time.monotonic() + timeout
        while not self._answered.is_set() and not self._gio.is_closed():
            left = deadline - time.monotonic()
            if left <= 0:
                break
            # The connection's end sets no event of ours: looked at every few ms.
            self._answered.wait(min(left, 0.005))
        self._gio.remove_filter(self._filter)
        return bool(self._answer)


def _may_pass_descriptors(gio):
    return (os.environ.get('VARNEL_PASS_DESCRIPTORS') != '0'
            and bool(gio.get_capabilities() & Gio.DBusCapabilityFlags.UNIX_FD_PASSING))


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
        _current = Connection(_open(address, timeout), address, timeout)
        return _current


def _open(address, timeout):
    # A bus that accepts and never speaks would hold the handshake for ever.
    cancellable = Gio.Cancellable()
    timer = threading.Timer(timeout, cancellable.cancel)
    timer.start()
    try:
        return Gio.DBusConnection.new_for_address_sync(
            address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
            | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, cancellable)
    except GLib.Error as error:
        reason = 'no answer within %g s' % timeout if cancellable.is_cancelled() else error.message
        raise errors.BusUnreachable(address, reason) from None
    finally:
        timer.cancel()
