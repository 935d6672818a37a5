#!/usr/bin/python3
"""A Varnel plug-in in Python: inverts the colours of a band across the middle third of the
rows of the picture that Varnel shows; Varnel repaints once the grid is written back. The
last column and row of a grid are fillers (-1), and stay as they are."""
import sys

import varnel

try:
    with varnel.find() as picture:
        cells = picture.get()  # (height, width), colours 0x00BBGGRR
        rows = cells.shape[0] - 1
        cells[rows // 3:2 * rows // 3, :-1] ^= 0xFFFFFF
        picture.put(cells)
except varnel.Error as error:
    sys.exit('invert_band: %s' % error)
