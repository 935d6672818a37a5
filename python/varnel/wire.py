"""A grid's VARIANT on the wire (docs/dbus.md, "A VARIANT on the wire"): `(qa(iu)ay)`
inline, `(qa(iu)h)` with the data block in a sealed memfd."""
import os

import numpy
from gi.repository import GLib

from . import errors, shared_memory

VT_I4 = 3
SHARED_MEMORY_THRESHOLD = 32 * 1024
INLINE_LIMIT = 32 * 1024 * 1024
SHARED_MEMORY_LIMIT = 1024 * 1024 * 1024
EXPECTED = 'a C-contiguous 2-D numpy.ndarray of int32, shape (height, width)'


def decode(value, fds):
    """The grid that `value` (the VARIANT's wire form) carries, as a (height, width) int32
    array; descriptors in `fds` are closed."""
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
            return shared_memory.mapped(fds[value.get_child_value(2).get_handle()], width, height)
        data = value.get_child_value(2).get_data_as_bytes().get_data()
        if len(data) != width * height * 4:
            raise errors.Error('the grid\'s data (%d bytes) disagrees with its bounds' % len(data))
        return numpy.frombuffer(data, dtype='<i4').reshape(height, width).copy()
    finally:
        for fd in fds:
            os.close(fd)


def checked(cells):
    """`cells` as the wire takes them, or ValueError naming what is expected."""
    if not isinstance(cells, numpy.ndarray):
        raise ValueError('expected %s, got %s' % (EXPECTED, type(cells).__name__))
    if cells.ndim != 2 or cells.dtype.kind != 'i' or cells.dtype.itemsize != 4 or not cells.flags.c_contiguous:
        raise ValueError('expected %s, got a %s%s array of %s, shape %s' % (
            EXPECTED, '' if cells.flags.c_contiguous else 'non-contiguous ', '%d-D' % cells.ndim,
            cells.dtype, cells.shape))
    return cells.astype('<i4', copy=False)


def encode(cells, passes_fds):
    """The wire form of the checked grid `cells` and the descriptors it needs (the caller
    closes them once sent)."""
    height, width = cells.shape
    bounds = GLib.Variant('a(iu)', [(0, width), (0, height)])
    if passes_fds and cells.nbytes >= SHARED_MEMORY_THRESHOLD:
        if cells.nbytes > SHARED_MEMORY_LIMIT:
            raise errors.TooLarge('a grid of %d bytes is over the shared-memory limit (1 GiB)' % cells.nbytes)
        fd = shared_memory.sealed(cells)
        return GLib.Variant.new_tuple(GLib.Variant('q', VT_I4), bounds, GLib.Variant('h', 0)), [fd]
    if cells.nbytes + 16 > INLINE_LIMIT:
        raise errors.TooLarge('a grid of %d bytes is over the inline limit (32 MiB) of a bus that passes '
                              'no descriptors' % cells.nbytes)
    data = GLib.Variant.new_from_bytes(GLib.VariantType('ay'), GLib.Bytes.new(cells.tobytes()), True)
    return GLib.Variant.new_tuple(GLib.Variant('q', VT_I4), bounds, data), []
