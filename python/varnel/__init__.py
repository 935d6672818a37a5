"""Varnel's picture from Python: find it, read it as a numpy array, write one back.

    with varnel.find() as picture:
        cells = picture.get()                  # (height, width) int32, colours 0x00BBGGRR
        cells[100:200, :-1] ^= 0xFFFFFF
        picture.put(cells)

A grid has one column and one row more than the picture (the fillers), and holds
NO_COLOUR (-1) wherever it lies outside the host's picture area: keep them as they are.
Over a bus that passes no descriptors a put sends only what changed since the picture's
last get or put; put_if_unchanged stores only while nobody else wrote in between (else
varnel.Changed). Every call waits at most `timeout` seconds (30 by default). Failures are
varnel.Error.
"""
import datetime
import os
import warnings
import weakref

from gi.repository import GLib

from . import bus, wire
from .changes import Changes
from .errors import (BusLost, BusUnreachable, Changed, Error, NotFound, NotRunning, Refused, TimedOut,
                     TooLarge)

__all__ = ['find', 'list', 'Entry', 'Picture', 'NO_COLOUR', 'DEFAULT_TIMEOUT', 'Error', 'NotRunning',
           'NotFound', 'Refused', 'Changed', 'TooLarge', 'BusUnreachable', 'TimedOut', 'BusLost']

NO_COLOUR = -1
DEFAULT_TIMEOUT = 30.0
LIST_TIMEOUT = 2.0

PROG_ID = 'Varnel.MyImage'
CLASS_NAME = 'org.varnel.Running.Class_2F13DEBA_04ED_4A3B_9372_16DB0ABD610C'
TABLE_PATH = '/org/varnel/RunningObjectTable'
TABLE_INTERFACE = 'org.varnel.Broker.RunningObjectTable'
DISPATCH_INTERFACE = 'org.varnel.Broker.Dispatch'
EVENT_INTERFACE = 'org.varnel.Varnel.__MyImage'
IMAGE_DATA = 0x68030000
PROPERTY_GET, PROPERTY_PUT, RESULT_IN_SHARED_MEMORY = 2, 4, 0x1000
UNKNOWN_METHOD = 'org.freedesktop.DBus.Error.UnknownMethod'


def find(pid=None, *, timeout=DEFAULT_TIMEOUT):
    """The newest picture of the Varnel with that pid, or without one, of the newest Varnel
    (of the Varnel that started this program, when one did). NotRunning when there is none,
    NotFound when no process of that pid has a picture."""
    if pid is not None:
        entries, silent = _entries(bus.connect(timeout), timeout)
        for entry in entries:
            if entry.pid == pid:
                return entry.open(timeout=timeout)
        if silent:
            raise TimedOut('no picture of process %d among the hosts that answered; %s did not' % (
                pid, ', '.join(silent)))
        raise NotFound('no Varnel picture in process %d' % pid)
    connection = bus.connect(timeout)
    owner = _host(connection, timeout)
    try:
        reply, _ = connection.call(owner, TABLE_PATH, TABLE_INTERFACE, 'Lookup', GLib.Variant('(s)', (PROG_ID,)),
                                   '(o)', timeout)
    except Refused as error:
        if error.name == 'org.varnel.Broker.Error.Unavailable':
            raise NotRunning('Varnel has no picture open', error.name) from None
        raise
    return Picture(connection, owner, reply.unpack()[0], timeout)


def _host(connection, timeout):
    """Whom a lookup by class asks: the host that started this program, else the class
    name's owner."""
    host, host_pid = os.environ.get('VARNEL_HOST_BUS_NAME'), os.environ.get('VARNEL_HOST_PID')
    if not host:
        try:
            return connection.ask_daemon('GetNameOwner', GLib.Variant('(s)', (CLASS_NAME,)), '(s)',
                                         timeout).unpack()[0]
        except NotRunning:
            raise NotRunning('Varnel is not running') from None
    try:
        pid = connection.ask_daemon('GetConnectionUnixProcessID', GLib.Variant('(s)', (host,)), '(u)',
                                    timeout).unpack()[0]
    except NotRunning:
        raise NotRunning('the Varnel that started this program (%s) has gone' % host) from None
    except Refused:
        return host  # over TCP the daemon cannot tell a pid
    if host_pid and str(pid) != host_pid:
        raise NotRunning('the Varnel that started this program (pid %s) has gone' % host_pid)
    return host


class Entry:
    """A picture in a host's running-object table, as list() gives it."""

    def __init__(self, bus_name, path, prog_id, class_id, pid, description, registered):
        self.bus_name = bus_name        # the host's unique name
        self.path = path
        self.prog_id = prog_id
        self.class_id = class_id
        self.pid = pid
        self.description = description  # e.g. "sunset.png, 618 x 449 pixels"
        self.registered = datetime.datetime.fromtimestamp(registered / 1e6, datetime.timezone.utc)

    def __repr__(self):
        return '<varnel.Entry %s %s pid %d: %s>' % (self.bus_name, self.path, self.pid, self.description)

    def open(self, *, timeout=DEFAULT_TIMEOUT):
        """This entry's picture; NotFound when it has left the table since."""
        connection = bus.connect(timeout)
        try:
            reply, _ = connection.call(self.bus_name, TABLE_PATH, TABLE_INTERFACE, 'GetObject',
                                       GLib.Variant('(o)', (self.path,)), '(o)', timeout)
        except (Refused, NotRunning) as error:
            raise NotFound('%s of %s is no longer there: %s' % (self.path, self.bus_name, error), error.name) from None
        return Picture(connection, self.bus_name, reply.unpack()[0], timeout)


def list(*, timeout=LIST_TIMEOUT):  # pylint: disable=redefined-builtin
    """Every host's pictures, newest first. A host that does not answer within `timeout`
    (asked all at once) is left out, with a warning that names it."""
    entries, silent = _entries(bus.connect(timeout), timeout)
    if silent:
        warnings.warn('no answer within %g s from %s' % (timeout, ', '.join(silent)), RuntimeWarning, stacklevel=2)
    return entries


def _entries(connection, timeout):
    try:
        owners = connection.ask_daemon('ListQueuedOwners', GLib.Variant('(s)', (CLASS_NAME,)), '(as)',
                                       timeout).unpack()[0]
    except NotRunning:
        return [], []
    context = GLib.MainContext.new()
    replies = {}

    def answered(gio, result, owner):
        try:
            replies[owner] = gio.call_finish(result).unpack()[0]
        except GLib.Error as error:
            replies[owner] = connection.failure(error, owner)

    context.push_thread_default()
    try:
        for owner in owners:
            connection.gio.call(owner, TABLE_PATH, TABLE_INTERFACE, 'List', None, GLib.VariantType('(a(ossust))'),
                                0, int(timeout * 1000), None, answered, owner)
        while len(replies) < len(owners):
            context.iteration(True)
    finally:
        context.pop_thread_default()
    entries, silent = [], []
    for owner in owners:
        if isinstance(replies[owner], TimedOut):
            silent.append(owner)
        elif not isinstance(replies[owner], Error):
            entries += [Entry(owner, *fields) for fields in replies[owner]]
    entries.sort(key=lambda entry: entry.registered, reverse=True)
    return entries, silent


def _release(connection, owner, path, timeout):
    try:
        connection.call(owner, path, DISPATCH_INTERFACE, 'Release', None, None, timeout)
    except (NotRunning, NotFound, BusLost):
        pass  # the reference went with the host, the object or the bus


class Picture:
    """A picture of a host, holding a reference to its object until closed; a context
    manager. Not closed, it is released when collected, or at the interpreter's exit."""

    def __init__(self, connection, owner, path, timeout):
        self.bus_name = owner
        self.path = path
        self.timeout = timeout
        self._connection = connection
        self._known = None  # the grid the host holds, as far as this picture knows
        self._changes_refused = False  # the host knows no change-puts
        self._release = weakref.finalize(self, _release, connection, owner, path, timeout)

    def __repr__(self):
        return '<varnel.Picture %s %s>' % (self.bus_name, self.path)

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.close()

    def close(self):
        """Gives the reference back; again, it does nothing."""
        self._release()

    def get(self):
        """The grid as the host holds it now: a (height, width) int32 array, copy-on-write
        over the host's sealed memory where the bus passes descriptors."""
        flags = PROPERTY_GET | (RESULT_IN_SHARED_MEMORY if self._connection.passes_fds else 0)
        reply, fds = self._invoke(flags, [])
        cells, self._known = wire.decode(reply.get_child_value(0).get_variant(), fds)
        return cells

    def put(self, cells):
        """Replaces the host's grid with `cells` (a C-contiguous 2-D int32 array); the host
        has repainted and told its watchers when this returns. Where the bus passes no
        descriptors (TCP, a forwarded socket) it sends only what differs from the grid this
        picture last got or put, compressed, and the whole grid when the host holds another."""
        cells = wire.checked(cells, self._connection.passes_fds)
        if self._connection.passes_fds or not self._put_as_changes(cells):
            self._put_whole(cells)

    def put_if_unchanged(self, cells):
        """put, but only while the host still holds the grid this picture last got or put
        (by its content, whoever wrote it): Changed, storing nothing, when someone else
        wrote in between. Sends only what differs, on every bus. ValueError when this
        picture has neither got nor put a grid yet."""
        cells = wire.checked(cells, self._connection.passes_fds)
        if self._known is None:
            raise ValueError('put_if_unchanged needs a grid to compare with: get the picture first')
        self._put_changes(cells, self._known.changes_to(cells))

    def _put_as_changes(self, cells):
        """Whether `cells` went as a change-put; not when none would be smaller than the
        grid, or the host holds another grid or knows no change-puts."""
        if self._known is None or self._changes_refused:
            return False
        frame = self._known.changes_to(cells)
        if len(frame) >= cells.nbytes:
            return False
        try:
            self._put_changes(cells, frame)
        except Changed:
            return False
        except Refused as error:
            if error.name != UNKNOWN_METHOD:
                raise
            self._changes_refused = True
            return False
        return True

    def _put_changes(self, cells, frame):
        parameters = GLib.Variant.new_tuple(GLib.Variant('i', IMAGE_DATA), GLib.Variant('t', self._known.version),
                                            wire.encode_changes(cells, frame))
        self._call('PutChanges', parameters, '()')
        self._known = wire.known(cells)

    def _put_whole(self, cells):
        value, fds, known = wire.encode(cells, self._connection.passes_fds)
        try:
            self._invoke(PROPERTY_PUT, [GLib.Variant('v', value)], fds)
        finally:
            for fd in fds:
                os.close(fd)
        self._known = known

    def changes(self, timeout=None):
        """An iterator that yields this picture after each write the host stores (its
        ImageHasChanged), from the moment it is made; it ends when nothing came for
        `timeout` seconds (None: it waits for ever). NotRunning once the host has gone."""
        return Changes(self, self._connection, EVENT_INTERFACE, 'ImageHasChanged', timeout)

    def _invoke(self, flags, arguments, fds=None):
        parameters = GLib.Variant.new_tuple(GLib.Variant('i', IMAGE_DATA), GLib.Variant('q', flags),
                                            GLib.Variant.new_array(GLib.VariantType('v'), arguments))
        return self._call('Invoke', parameters, '(v)', fds)

    def _call(self, method, parameters, reply_type, fds=None):
        if not self._release.alive:
            raise Error('the picture was closed')
        return self._connection.call(self.bus_name, self.path, DISPATCH_INTERFACE, method, parameters, reply_type,
                                     self.timeout, fds)
