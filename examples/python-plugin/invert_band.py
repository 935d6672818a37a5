#!/usr/bin/python3
"""A Varnel plug-in in Python: inverts the colours of a band across the middle of the
picture that Varnel shows. It needs nothing of Varnel but the session bus conventions of
docs/dbus.md; Varnel repaints once the grid is written back."""
import array
import sys

import dbus

PROG_ID = 'Varnel.MyImage'
# The bus name of the class that PROG_ID names: its newest publisher owns it.
CLASS_NAME = 'org.varnel.Running.Class_2F13DEBA_04ED_4A3B_9372_16DB0ABD610C'
TABLE_PATH = '/org/varnel/RunningObjectTable'
TABLE_INTERFACE = 'org.varnel.Broker.RunningObjectTable'
DISPATCH_INTERFACE = 'org.varnel.Broker.Dispatch'
IMAGE_INTERFACE = 'org.varnel.Varnel._MyImage'
VT_I4 = 3


def invert_band(element_type, bounds, data):
    """The grid's data block with the middle third of its rows inverted. The grid has one
    column and one row more than the picture (fillers), which stay as they are."""
    if element_type != VT_I4 or len(bounds) != 2:
        sys.exit('invert_band: the picture is not a grid of colours')
    columns, rows = bounds[0][1], bounds[1][1]
    cells = array.array('i', bytes(data))  # dimension 1 (x) fastest, little-endian
    if sys.byteorder == 'big':
        cells.byteswap()
    for y in range((rows - 1) // 3, 2 * (rows - 1) // 3):
        for x in range(y * columns, y * columns + columns - 1):
            cells[x] ^= 0xFFFFFF  # red, green and blue; the top byte is 0
    if sys.byteorder == 'big':
        cells.byteswap()
    return cells.tobytes()


def main():
    bus = dbus.SessionBus()
    try:
        owner = bus.get_name_owner(CLASS_NAME)  # the process, so every call reaches the same one
    except dbus.DBusException:
        sys.exit('invert_band: Varnel is not running or has opened no picture')
    table = bus.get_object(owner, TABLE_PATH)
    image = bus.get_object(owner, table.Lookup(PROG_ID, dbus_interface=TABLE_INTERFACE))
    try:
        element_type, bounds, data = image.Get(IMAGE_INTERFACE, 'ImageData',
                                               dbus_interface=dbus.PROPERTIES_IFACE, byte_arrays=True)
        inverted = invert_band(element_type, bounds, data)
        value = dbus.Struct((element_type, bounds, dbus.ByteArray(inverted)), signature='qa(iu)ay')
        image.Set(IMAGE_INTERFACE, 'ImageData', value, dbus_interface=dbus.PROPERTIES_IFACE)
    finally:
        image.Release(dbus_interface=DISPATCH_INTERFACE)  # the reference that Lookup took


if __name__ == '__main__':
    main()
