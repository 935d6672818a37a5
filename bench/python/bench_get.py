"""What a get of the module varnel costs at 619 x 450 and 8192 x 8192, beside an empty call
from Python to the same host through its serving path (GetIDsOfNames) and one QtDBus
answers at once (Peer.Ping); the image server serves the host's real MyImage. Prints the
median of each figure, in ms. From the build folder:
  tests/python/with_private_bus unix env PYTHONPATH=../python:../tests/python \\
    VARNEL_IMAGE_SERVER=tests/broker/image_server /usr/bin/python3 ../bench/python/bench_get.py [ROUNDS]
With --newest ROUNDS it measures the newest picture on the session bus instead, which the
caller (bench/kit) publishes, and prints "get", "put" and "empty call" each with its median,
min and max in ms, one line each: a put sends back the grid just got, unwritten.
"""
import statistics
import sys
import time

from gi.repository import GLib

import varnel


def timing_ms(action, rounds):
    action()
    samples = []
    for _ in range(rounds):
        start = time.perf_counter()
        action()
        samples.append((time.perf_counter() - start) * 1000)
    return statistics.median(samples), min(samples), max(samples)


def median_ms(action, rounds):
    return timing_ms(action, rounds)[0]


def newest(rounds):
    with varnel.find() as picture:
        connection = picture._connection  # pylint: disable=protected-access
        held = picture.get()
        figures = [('get', picture.get), ('put', lambda: picture.put(held)),
                   ('empty call', lambda: connection.call(picture.bus_name, picture.path, varnel.DISPATCH_INTERFACE,
                                                          'GetIDsOfNames', GLib.Variant('(as)', (['ImageData'],)),
                                                          '(ai)', 30))]
        for name, action in figures:
            print('%s\t%.3f\t%.3f\t%.3f' % ((name,) + timing_ms(action, rounds)), flush=True)


def main(rounds):
    from image_server import ImageServer  # pylint: disable=import-outside-toplevel
    with ImageServer() as server:
        server.publish(1)
        with varnel.find() as picture:
            connection = picture._connection  # pylint: disable=protected-access

            def call(interface, method, parameters, reply):
                return lambda: connection.call(picture.bus_name, picture.path, interface, method, parameters, reply,
                                               30)

            figures = [('empty call: Peer.Ping', call('org.freedesktop.DBus.Peer', 'Ping', None, None)),
                       ('empty call: GetIDsOfNames', call(varnel.DISPATCH_INTERFACE, 'GetIDsOfNames',
                                                          GLib.Variant('(as)', (['ImageData'],)), '(ai)'))]
            for name, action in figures:
                print('%-40s %8.3f ms' % (name, median_ms(action, rounds)))
            for width, height in [(619, 450), (8192, 8192)]:
                server.store_grid(1, width, height)
                print('%-40s %8.3f ms' % ('get %d x %d' % (width, height), median_ms(picture.get, rounds)))
                print('%-40s %8.3f ms' % ('get %d x %d, every cell read' % (width, height),
                                          median_ms(lambda: picture.get().sum(), max(3, rounds // 20))))


if __name__ == '__main__':
    if len(sys.argv) == 3 and sys.argv[1] == '--newest':
        newest(int(sys.argv[2]))
    else:
        main(int(sys.argv[1]) if len(sys.argv) > 1 else 200)
