"""The module varnel against the host's real objects (the image server) on the test's own
bus: each class runs on a bus of its own (CMakeLists.txt), the transport it names."""
import gc
import os
import signal
import subprocess
import sys
import tempfile
import threading
import unittest

import numpy

import varnel
from change_host import ChangeHost
from counting_relay import CountingRelay
from image_server import ImageServer, wait_until

THRESHOLD_CELLS = 32 * 1024 // 4


def pattern(width, height):
    """Cells that differ from their neighbours, the fillers (last column and row) -1."""
    cells = numpy.arange(width * height, dtype=numpy.int32).reshape(height, width) & 0xFFFFFF
    cells[-1, :] = varnel.NO_COLOUR
    cells[:, -1] = varnel.NO_COLOUR
    return cells


def in_memfd(cells):
    """Whether the array's cells lie in a mapping of a memfd (shared memory, not a copy)."""
    address = cells.__array_interface__['data'][0]
    with open('/proc/self/maps') as maps:
        for line in maps:
            start, end = (int(bound, 16) for bound in line.split()[0].split('-'))
            if start <= address < end:
                return '/memfd:' in line
    return False


class Transfers(unittest.TestCase):
    """Get and put at and around the shared-memory threshold and at the largest size."""

    @classmethod
    def setUpClass(cls):
        cls.server = ImageServer()
        cls.server.publish(1)
        cls.picture = varnel.find()

    @classmethod
    def tearDownClass(cls):
        cls.picture.close()
        cls.server.end()

    SIZES = [  # width, height, whether it travels in shared memory
        (64, THRESHOLD_CELLS // 64 - 1, False),
        (64, THRESHOLD_CELLS // 64, True),
        (65, THRESHOLD_CELLS // 64, True),
        (619, 450, True),
        (8192, 8192, True),
    ]

    def test_get_is_the_hosts_grid(self):
        for width, height, shared in self.SIZES:
            with self.subTest(width=width, height=height):
                self.server.store_grid(1, width, height)
                cells = self.picture.get()
                self.assertEqual((cells.shape, cells.dtype), ((height, width), numpy.int32))
                self.assertTrue((cells == 7).all())
                self.assertEqual(in_memfd(cells), shared)
                cells[0, 0] = 8  # copy-on-write: the caller's own, the host's stays
                del cells
                self.assertEqual(self.picture.get()[0, 0], 7)

    def test_put_comes_back_as_written(self):
        for width, height, _ in self.SIZES:
            with self.subTest(width=width, height=height):
                written = pattern(width, height)
                self.picture.put(written)
                self.assertTrue(numpy.array_equal(self.picture.get(), written))
                del written

    def test_put_refuses_what_is_no_grid(self):
        for value in [numpy.zeros((3, 2)), numpy.zeros((3, 2), numpy.int64), numpy.zeros(6, numpy.int32),
                      numpy.zeros((1, 3, 2), numpy.int32), numpy.zeros((3, 4), numpy.int32)[:, ::2],
                      [[1, 2], [3, 4]]]:
            with self.subTest(value=repr(value)):
                with self.assertRaisesRegex(ValueError, 'C-contiguous 2-D numpy.ndarray of int32'):
                    self.picture.put(value)

    def test_changes_follow_each_write(self):
        changes = self.picture.changes(timeout=10)
        self.picture.put(pattern(3, 2))
        self.assertIs(next(changes), self.picture)
        changes.close()
        self.assertEqual(list(self.picture.changes(timeout=0.2)), [], 'no write, no change')


class Lifetime(unittest.TestCase):
    """The host's object is released however the picture is let go: the server dropped its
    own reference, so the object dies exactly when the module's is given back."""

    def setUp(self):
        self.server = ImageServer()
        self.server.publish(1)

    def tearDown(self):
        self.server.end()

    def held(self):
        picture = varnel.find()
        self.server.control('Drop', '(u)', 1)
        self.assertFalse(self.server.logged('1 destroyed'), 'the module holds a reference')
        return picture

    def test_released_in_the_program(self):
        def closed(picture):
            picture.close()

        def left_by_an_exception(picture):
            with self.assertRaises(KeyError):
                with picture:
                    raise KeyError('in the with block')

        def collected(picture):
            del picture
            gc.collect()

        for let_go in [closed, left_by_an_exception, collected]:
            with self.subTest(let_go.__name__):
                self.tearDown()
                self.setUp()
                let_go(self.held())
                self.assertTrue(wait_until(lambda: self.server.logged('1 destroyed')))

    def test_released_at_exit_before_the_program_leaves_the_bus(self):
        # The child's own handler, registered first, runs after the module's at exit.
        child = '''
import atexit, subprocess, sys, varnel
from image_server import wait_until
server, log = sys.argv[1:]
atexit.register(lambda: print('released' if wait_until(lambda: '1 destroyed' in open(log).read()) else 'held'))
picture = varnel.find()
subprocess.run(['gdbus', 'call', '--session', '--dest', server, '--object-path', '/org/varnel/test/ImageServer',
                '--method', 'org.varnel.Test.ImageServer.Drop', '1'], check=True, stdout=subprocess.DEVNULL)
'''
        run = subprocess.run([sys.executable, '-c', child, self.server.bus_name, self.server.log],
                             capture_output=True, text=True, timeout=60)
        self.assertEqual((run.returncode, run.stdout.strip()), (0, 'released'), run.stderr)


class Lookups(unittest.TestCase):
    """Which picture find() and list() give, and their errors when there is none."""

    def test_no_host(self):
        cases = [  # environment, call, the error's kind
            ({}, 'varnel.find()', 'NotRunning'),
            ({}, 'varnel.find(pid=os.getpid())', 'NotFound'),
            ({'VARNEL_HOST_BUS_NAME': ':1.9999', 'VARNEL_HOST_PID': '1'}, 'varnel.find()', 'NotRunning'),
            ({'DBUS_SESSION_BUS_ADDRESS': 'unix:path=/nonexistent/bus'}, 'varnel.find()', 'BusUnreachable'),
        ]
        for environment, call, kind in cases:
            with self.subTest(call=call, environment=environment):
                program = 'import os, varnel\ntry:\n  %s\nexcept varnel.Error as e:\n  print(type(e).__name__)' % call
                run = subprocess.run([sys.executable, '-c', program], env=dict(os.environ, **environment),
                                     capture_output=True, text=True, timeout=60)
                self.assertEqual(run.stdout.strip(), kind, run.stderr)

    def test_started_by_a_host_finds_that_hosts_picture(self):
        with ImageServer() as older, ImageServer() as newer:
            older.publish(1)
            newer.publish(2)
            cases = [  # environment, the tag of the picture found (None: NotRunning)
                ({}, 2),
                ({'VARNEL_HOST_BUS_NAME': older.bus_name, 'VARNEL_HOST_PID': str(older.pid)}, 1),
                ({'VARNEL_HOST_BUS_NAME': newer.bus_name, 'VARNEL_HOST_PID': str(newer.pid)}, 2),
                ({'VARNEL_HOST_BUS_NAME': older.bus_name, 'VARNEL_HOST_PID': str(newer.pid)}, None),
            ]
            for environment, tag in cases:
                with self.subTest(environment=environment):
                    saved = dict(os.environ)
                    os.environ.update(environment)
                    try:
                        if tag is None:
                            self.assertRaises(varnel.NotRunning, varnel.find)
                        else:
                            with varnel.find() as picture:
                                self.assertEqual(picture.get()[0, 0], tag)
                    finally:
                        os.environ.clear()
                        os.environ.update(saved)

    def test_list_names_every_hosts_pictures(self):
        with ImageServer() as older, ImageServer() as newer:
            older.publish(1)
            newer.publish(2)
            newer.publish(3)
            entries = varnel.list()
            self.assertEqual([(entry.pid, entry.description) for entry in entries],
                             [(newer.pid, 'tag 3, 1 x 1 pixels'), (newer.pid, 'tag 2, 1 x 1 pixels'),
                              (older.pid, 'tag 1, 1 x 1 pixels')])
            for entry, tag in zip(entries, [3, 2, 1]):
                with entry.open() as picture:
                    self.assertEqual(picture.get()[0, 0], tag)
            with varnel.find(pid=older.pid) as picture:
                self.assertEqual(picture.get()[0, 0], 1)
            older.control('Unpublish', '(u)', 1)
            self.assertRaises(varnel.NotFound, entries[2].open)


class Interruptions(unittest.TestCase):
    """A call whose host or bus goes away ends with its error, not a hang."""

    def test_a_call_ends_when_its_peer_goes(self):
        def host_ends(server):
            server.process.kill()

        def host_stops(server):
            os.kill(server.pid, signal.SIGSTOP)

        def bus_ends(_):
            os.kill(int(os.environ['VARNEL_TEST_BUS_PID']), signal.SIGTERM)

        # The bus's case ends the bus: it comes last.
        for interrupt, error in [(host_ends, varnel.NotRunning), (host_stops, varnel.TimedOut),
                                 (bus_ends, varnel.BusLost)]:
            with self.subTest(interrupt.__name__), ImageServer() as server:
                server.publish(1)
                server.control('SetEventDelay', '(i)', 3000)  # each write is answered 3 s late
                picture = varnel.find(timeout=2)
                interruption = threading.Timer(0.5, interrupt, [server])
                interruption.start()
                with self.assertRaises(error):
                    picture.put(pattern(3, 2))
                interruption.join()


class OverTcp(unittest.TestCase):
    """On a bus that passes no descriptors every grid travels inline, up to its limit."""

    def test_inline_up_to_the_limit(self):
        with ImageServer() as server:
            server.publish(1)
            with varnel.find() as picture:
                for width, height, fits in [(619, 450, True), (1348, 6223, True), (2048, 4096, False)]:
                    with self.subTest(width=width, height=height):
                        server.store_grid(1, width, height)
                        if not fits:
                            self.assertRaises(varnel.TooLarge, picture.get)
                            self.assertRaises(varnel.TooLarge, picture.put, pattern(width, height))
                            continue
                        cells = picture.get()
                        self.assertEqual(cells.shape, (height, width))
                        self.assertFalse(in_memfd(cells))
                        written = pattern(width, height)
                        picture.put(written)
                        self.assertTrue(numpy.array_equal(picture.get(), written))


def inverted_band(cells):
    """`cells` with a band of at most 60 x 40 cells inverted: a small change."""
    changed = cells.copy()
    height, width = cells.shape
    changed[height // 4:height // 4 + 40, width // 3:width // 3 + 60] ^= 0xFFFFFF
    return changed


def put_by_another_client(cells):
    """Puts `cells` from a program of its own, as another plug-in would."""
    program = 'import sys, numpy, varnel\nvarnel.find().put(numpy.load(sys.stdin.buffer))'
    with tempfile.TemporaryFile() as saved:
        numpy.save(saved, cells)
        saved.seek(0)
        run = subprocess.run([sys.executable, '-c', program], stdin=saved, capture_output=True, text=True,
                             timeout=60)
    if run.returncode != 0:
        raise AssertionError('the other client failed: %s' % run.stderr)


class ChangePuts(unittest.TestCase):
    """On a bus that passes no descriptors a put carries only what differs from the grid the
    picture last got or put, through a relay that counts what the link carried."""

    @classmethod
    def setUpClass(cls):
        cls.server = ImageServer()
        cls.server.publish(1)
        cls.relay = CountingRelay(os.environ['DBUS_SESSION_BUS_ADDRESS'])
        cls.direct = os.environ['DBUS_SESSION_BUS_ADDRESS']
        os.environ['DBUS_SESSION_BUS_ADDRESS'] = cls.relay.address
        cls.picture = varnel.find()

    @classmethod
    def tearDownClass(cls):
        cls.picture.close()
        os.environ['DBUS_SESSION_BUS_ADDRESS'] = cls.direct
        cls.relay.close()
        cls.server.end()

    def sent_by_put(self, cells):
        before = self.relay.bytes_to_bus
        self.picture.put(cells)
        return self.relay.bytes_to_bus - before

    def test_a_small_change_sends_a_tenth_of_the_grid_at_most(self):
        cases = [  # what the put sends back of the grid got
            ('a band inverted', inverted_band),
            ('cropped', lambda cells: cells[:378, :594].copy()),
            ('a row longer', lambda cells: numpy.vstack([cells, cells[-1:]])),
        ]
        for name, change in cases:
            with self.subTest(name):
                self.picture.put(pattern(619, 450))
                written = change(self.picture.get())
                changes = self.picture.changes(timeout=10)
                self.assertLessEqual(self.sent_by_put(written), 619 * 450 * 4 // 10)
                self.assertIs(next(changes), self.picture, 'told its watchers as a whole put does')
                changes.close()
                self.assertTrue(numpy.array_equal(self.picture.get(), written))

    def test_on_a_grid_written_since_it_sends_the_whole_grid(self):
        self.picture.put(pattern(619, 450))
        written = inverted_band(self.picture.get())
        self.server.store_grid(1, 619, 450)  # the host's own write, as an Open is
        self.assertGreaterEqual(self.sent_by_put(written), written.nbytes)
        self.assertTrue(numpy.array_equal(self.picture.get(), written))
        # What it sent is the host's grid now: the next put is small again, without a get.
        written[0, 0] ^= 1
        self.assertLessEqual(self.sent_by_put(written), written.nbytes // 10)
        self.assertTrue(numpy.array_equal(self.picture.get(), written))

    def test_to_a_host_without_change_puts_it_sends_the_whole_grid_and_asks_no_more(self):
        with ChangeHost(takes_changes=False) as host:
            os.environ['VARNEL_HOST_BUS_NAME'] = host.bus_name  # not the image server
            try:
                picture = varnel.find()
            finally:
                del os.environ['VARNEL_HOST_BUS_NAME']
            self.assertEqual(picture.bus_name, host.bus_name)
            written = inverted_band(picture.get())
            picture.put(written)
            self.assertEqual([host.next_line(), host.next_line()], ['changes unknown', 'whole put'])
            written = inverted_band(written)
            picture.put(written)
            self.assertEqual(host.next_line(), 'whole put')
            self.assertTrue(numpy.array_equal(picture.get(), written))
            picture.close()


class ConditionalPuts(unittest.TestCase):
    """put_if_unchanged stores only while nobody else wrote since this picture's get or put."""
    SIZES = [(619, 450), (3, 2)]  # in shared memory where descriptors pass, and inline

    def setUp(self):
        self.server = ImageServer()
        self.server.publish(1)
        self.picture = varnel.find()

    def tearDown(self):
        self.picture.close()
        self.server.end()

    def test_after_someone_elses_write_it_raises_and_keeps_theirs(self):
        writers = [  # name, how the other write is made
            ('another client', put_by_another_client),
            ('the host', lambda cells: self.server.store_grid(1, *reversed(cells.shape))),
        ]
        for width, height in self.SIZES:
            for name, write in writers:
                with self.subTest(width=width, height=height, writer=name):
                    self.picture.put(pattern(width, height))
                    mine = inverted_band(self.picture.get())
                    theirs = numpy.full((height, width), 7, numpy.int32)
                    write(theirs)
                    with self.assertRaises(varnel.Changed):
                        self.picture.put_if_unchanged(mine)
                    self.assertTrue(numpy.array_equal(self.picture.get(), theirs))

    def test_with_no_write_in_between_it_stores(self):
        for width, height in self.SIZES:
            with self.subTest(width=width, height=height):
                self.picture.get()
                written = pattern(width, height)
                self.picture.put_if_unchanged(written)
                self.assertTrue(numpy.array_equal(self.picture.get(), written))
                # Against what it stored, without a get in between.
                written = inverted_band(written)
                self.picture.put_if_unchanged(written)
                self.assertTrue(numpy.array_equal(self.picture.get(), written))

    def test_before_any_get_it_refuses(self):
        with self.assertRaisesRegex(ValueError, 'get the picture first'):
            self.picture.put_if_unchanged(pattern(3, 2))
        self.assertEqual(self.picture.get()[0, 0], 1, 'the host\'s grid stays')


class ConditionalPutsOverTcp(ConditionalPuts):
    """The same on a bus that passes no descriptors."""


if __name__ == '__main__':
    unittest.main()
