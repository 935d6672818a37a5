"""Grids in sealed memfds, as docs/dbus.md describes the form: a received one is mapped
copy-on-write after its seals and size are checked, a sent one is written and sealed."""
import ctypes
import fcntl
import mmap
import os
import weakref

import numpy

from . import errors

SEALS = fcntl.F_SEAL_SEAL | fcntl.F_SEAL_SHRINK | fcntl.F_SEAL_GROW | fcntl.F_SEAL_WRITE

_libc = ctypes.CDLL(None, use_errno=True)
_libc.mmap.restype = ctypes.c_void_p
_libc.mmap.argtypes = [ctypes.c_void_p, ctypes.c_size_t, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_long]
_libc.munmap.restype = ctypes.c_int
_libc.munmap.argtypes = [ctypes.c_void_p, ctypes.c_size_t]
_MAP_FAILED = ctypes.c_void_p(-1).value


def mapped(fd, width, height, writable=True):
    """A (height, width) int32 array over a private mapping of the sealed memfd `fd`: reads
    share the sender's pages, a written page becomes this process's own (not `writable`:
    a read-only array over read-only pages). The caller keeps `fd`, which the mapping does
    not need once made."""
    size = width * height * 4
    try:
        seals = fcntl.fcntl(fd, fcntl.F_GET_SEALS)
        status = os.fstat(fd)
        access = fcntl.fcntl(fd, fcntl.F_GETFL) & os.O_ACCMODE
    except OSError as error:
        raise errors.Error('the grid came in a descriptor that is not a memfd: %s' % error) from None
    if seals & SEALS != SEALS:
        raise errors.Error('the grid came in a memfd that is not sealed against change')
    if status.st_size != size or size == 0:
        raise errors.Error('the grid came in a memfd of %d bytes, not the %d its bounds say'
                             % (status.st_size, size))
    if access == os.O_WRONLY:
        raise errors.Error('the grid came in a memfd that cannot be read')
    # Python's own mmap would keep a duplicate of the descriptor open for each array.
    protection = mmap.PROT_READ | (mmap.PROT_WRITE if writable else 0)
    address = _libc.mmap(None, size, protection, mmap.MAP_PRIVATE, fd, 0)
    if address in (None, _MAP_FAILED):
        raise errors.Error('the grid\'s memfd cannot be mapped: %s' % os.strerror(ctypes.get_errno()))
    block = (ctypes.c_char * size).from_address(address)
    weakref.finalize(block, _libc.munmap, address, size)
    cells = numpy.frombuffer(block, dtype='<i4').reshape(height, width)
    cells.flags.writeable = writable
    return cells


def sealed(cells):
    """A new memfd holding the bytes of the C-contiguous array `cells`, sealed."""
    fd = os.memfd_create('varnel-grid', os.MFD_CLOEXEC | os.MFD_ALLOW_SEALING)
    try:
        data = memoryview(cells).cast('B')
        written = 0
        while written < len(data):
            written += os.write(fd, data[written:])
        fcntl.fcntl(fd, fcntl.F_ADD_SEALS, SEALS)
    except BaseException:
        os.close(fd)
        raise
    return fd
