"""A grid's VARIANT on the wire (docs/dbus.md, "A VARIANT on the wire"): `(qa(iu)ay)`
inline, `(qa(iu)h)` with the data block in a sealed memfd."""
import os

import numpy
from gi.repository import GLib

from . import errors, shared_memory
from .change_puts import KnownGrid

VT_I4 = 3
SHARED_MEMORY_THRESHOLD = 32 * 1024
INLINE_LIMIT = 32 * 1024 * 1024
SHARED_MEMORY_LIMIT = 1024 * 1024 * 1024
EXPECTED = 'a C-contiguous 2-D numpy.ndarray of int32, shape (height, width)'


def decode(value, fds):
    """The grid that `value` (the VARIANT's wire form) carries, as a (height, width) int32
    array of the caller's own, and as the host holds it (a KnownGrid); descriptors in `fds`
    are closed."""
    try:
        form = value.get_type_string()
        if form not in ('(qa(iu)ay)', '(qa(iu)h)'):
            raise errors.Error('the picture holds no array but a %s' % form)
        element_type = value.get_child_value(0).get_uint16()
        bounds = value.get_child_value(1).unpack()
        if element_type != VT_I4 or len(bounds) not in (0, 2):
            raise errors.Error('the picture is not a grid of colours (element type %d, %d dimensions)'
                               % (element_type, len(bounds)))
        width, height = (bounds[0][1], bounds[1][1]) if bounds else (0, 0)
        if form == '(qa(iu)h)':
            fd = fds[value.get_child_value(2).get_handle()]
            held = shared_memory.mapped(fd, width, height, writable=False)
            return shared_memory.mapped(fd, width, height), KnownGrid(element_type, bounds, held)
        data = value.get_child_value(2).get_data_as_bytes().get_data()
        if len(data) != width * height * 4:
            raise errors.Error('the grid\'s data (%d bytes) disagrees with its bounds' % len(data))
        held = numpy.frombuffer(data, dtype='<i4').reshape(height, width)
        return held.copy(), KnownGrid(element_type, bounds, held)
    finally:
        for fd in fds:
            os.close(fd)


def checked(cells, passes_fds):
    """`cells` as the wire takes them, or ValueError naming what is expected, or TooLarge
    when they cannot travel whole on this bus."""
    if not isinstance(cells, numpy.ndarray):
        raise ValueError('expected %s, got %s' % (EXPECTED, type(cells).__name__))
    if cells.ndim != 2 or cells.dtype.kind != 'i' or cells.dtype.itemsize != 4 or not cells.flags.c_contiguous:
        raise ValueError('expected %s, got a %s%s array of %s, shape %s' % (
            EXPECTED, '' if cells.flags.c_contiguous else 'non-contiguous ', '%d-D' % cells.ndim,
            cells.dtype, cells.shape))
    if _travels_sealed(cells, passes_fds):
        if cells.nbytes > SHARED_MEMORY_LIMIT:
            raise errors.TooLarge('a grid of %d bytes is over the shared-memory limit (1 GiB)' % cells.nbytes)
    elif cells.nbytes + 16 > INLINE_LIMIT:
        raise errors.TooLarge('a grid of %d bytes is over the inline limit (32 MiB) of a bus that passes '
                              'no descriptors' % cells.nbytes)
    return cells.astype('<i4', copy=False)


def encode(cells, passes_fds):
    """The wire form of the checked grid `cells`, the descriptors it needs (the caller
    closes them once sent) and the grid as the host holds it once stored (a KnownGrid)."""
    if _travels_sealed(cells, passes_fds):
        fd = shared_memory.sealed(cells)
        held = shared_memory.mapped(fd, cells.shape[1], cells.shape[0], writable=False)
        return _value(cells, GLib.Variant('h', 0)), [fd], KnownGrid(VT_I4, _bounds(cells), held)
    held = known(cells)
    return _value(cells, _bytes(held.cells)), [], held


def encode_changes(cells, frame):
    """The wire form of a change-put's `changes`: the bounds of the checked grid `cells`,
    and `frame` in place of its data block."""
    return _value(cells, _bytes(frame))


def known(cells):
    """The checked grid `cells` as the host holds it once stored: a read-only copy."""
    held = numpy.frombuffer(cells.tobytes(), dtype='<i4').reshape(cells.shape)
    return KnownGrid(VT_I4, _bounds(cells), held)


def _travels_sealed(cells, passes_fds):
    return passes_fds and cells.nbytes >= SHARED_MEMORY_THRESHOLD


def _bounds(cells):
    height, width = cells.shape
    return [(0, width), (0, height)]


def _bytes(data):
    return GLib.Variant.new_from_bytes(GLib.VariantType('ay'), GLib.Bytes.new(memoryview(data).cast('B')), True)


def _value(cells, data):
    return GLib.Variant.new_tuple(GLib.Variant('q', VT_I4), GLib.Variant('a(iu)', _bounds(cells)), data)
