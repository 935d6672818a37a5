"""Change-puts (docs/dbus.md, "Change-puts"): a put that carries only what differs from the
grid the host is believed to hold, as the zstd frame of the new cells XORed with that grid's,
against that grid's version, which each end computes for itself."""
import struct

import numpy
import xxhash
import zstandard

LEVEL = 1


def version(element_type, bounds, data):
    """XXH3-64 (seed 0) of the element type and the number of dimensions (uint16 LE each),
    each dimension's lower bound (int32 LE) and count (uint32 LE), dimension 1 first, then
    the data block."""
    digest = xxhash.xxh3_64()
    digest.update(struct.pack('<HH', element_type, len(bounds)))
    for lower_bound, count in bounds:
        digest.update(struct.pack('<iI', lower_bound, count))
    digest.update(memoryview(data).cast('B'))
    return digest.intdigest()


class KnownGrid:
    """The grid a picture believes its host holds, what its last get returned or its last
    put stored: read-only cells, with the element type and bounds it travelled with. Its
    version is computed when a change-put first needs it (on a bus that passes descriptors,
    perhaps never)."""

    def __init__(self, element_type, bounds, cells):
        self.element_type = element_type
        self.bounds = bounds
        self.cells = cells
        self._version = None

    @property
    def version(self):
        if self._version is None:
            self._version = version(self.element_type, self.bounds, self.cells)
        return self._version

    def changes_to(self, cells):
        """The frame that turns this grid into `cells` (a checked grid of the same element
        type): each cell XORed with this grid's at the same (row, column) where it has one."""
        xored = cells.copy()
        rows, columns = (min(new, old) for new, old in zip(cells.shape, self.cells.shape))
        xored[:rows, :columns] ^= self.cells[:rows, :columns]
        return zstandard.ZstdCompressor(level=LEVEL).compress(xored)
