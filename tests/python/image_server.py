"""The image server of the C++ tests (tests/broker/image_server_main.cpp), which serves the
host's real MyImage objects, started on the test's bus and driven over a connection of the
test's own."""
import os
import select
import signal
import subprocess
import tempfile
import time

from gi.repository import Gio, GLib

CONTROL_PATH = '/org/varnel/test/ImageServer'
CONTROL_INTERFACE = 'org.varnel.Test.ImageServer'
BOUND = 10.0


def wait_until(condition, bound=BOUND):
    deadline = time.monotonic() + bound
    while not condition():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.02)
    return True


class ImageServer:
    def __init__(self):
        self.log = tempfile.NamedTemporaryFile(prefix='image-server-', suffix='.log', delete=False).name
        self.process = subprocess.Popen([os.environ['VARNEL_IMAGE_SERVER'], self.log], stdout=subprocess.PIPE)
        ready, _, _ = select.select([self.process.stdout], [], [], BOUND)
        line = self.process.stdout.readline().decode() if ready else ''
        if not line.startswith('ready '):
            self.end()
            raise RuntimeError('the image server did not start: %r' % line)
        self.bus_name = line.split()[1]
        self.pid = self.process.pid
        self._bus = Gio.DBusConnection.new_for_address_sync(
            os.environ['DBUS_SESSION_BUS_ADDRESS'],
            Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION)

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.end()

    def control(self, method, signature='()', *arguments):
        reply = self._bus.call_sync(self.bus_name, CONTROL_PATH, CONTROL_INTERFACE, method,
                                    GLib.Variant(signature, arguments), None, Gio.DBusCallFlags.NONE,
                                    int(BOUND * 1000), None)
        return reply.unpack()

    def publish(self, tag):
        return self.control('Publish', '(i)', tag)[0]

    def store_grid(self, number, width, height):
        self.control('StoreGrid', '(uuu)', number, width, height)

    def logged(self, line):
        with open(self.log) as log:
            return line in log.read().splitlines()

    def end(self):
        if self.process.poll() is None:
            os.kill(self.process.pid, signal.SIGCONT)
            self.process.kill()
        self.process.wait()
        self.process.stdout.close()
        os.unlink(self.log)
