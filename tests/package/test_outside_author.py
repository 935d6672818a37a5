"""The installed tree as an outside author uses it: installed into a prefix of its own
(every component), the C++ example built against it with pkg-config and with find_package,
the Python example run with only the installed module on its path, each against the host's
real MyImage objects (the image server) on the test's private bus; and the installed bus
interfaces are those that the live objects introspect."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

import numpy
from gi.repository import Gio, GLib

import varnel
from image_server import BOUND, ImageServer

BUILD = os.environ['VARNEL_BUILD_DIR']
LIBDIR = os.environ['VARNEL_INSTALL_LIBDIR']
WIDTH, HEIGHT = 81, 61  # a grid like the host's: its last column and row fillers


def run(command, **options):
    """Runs command to its end (at most 300 s); its output goes into the failure's message."""
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=300,
                          check=False, **options)
    if done.returncode != 0:
        raise AssertionError('%s failed (%d):\n%s' % (' '.join(command), done.returncode, done.stdout))
    return done.stdout


def sample_cells():
    cells = (numpy.arange(WIDTH * HEIGHT, dtype=numpy.int32).reshape(HEIGHT, WIDTH) * 40503) & 0xFFFFFF
    cells[-1, :] = varnel.NO_COLOUR
    cells[:, -1] = varnel.NO_COLOUR
    return cells


def inverted_band(cells):
    expected = cells.copy()
    rows = HEIGHT - 1
    expected[rows // 3:2 * rows // 3, :-1] ^= 0xFFFFFF
    return expected


class OutsideAuthor(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.prefix = tempfile.mkdtemp(prefix='varnel-prefix-')
        run(['cmake', '--install', BUILD, '--prefix', cls.prefix])
        cls.libdir = os.path.join(cls.prefix, LIBDIR)
        cls.examples = os.path.join(cls.prefix, 'share/doc/libvarnel-client-dev/examples')
        cls.server = ImageServer()
        cls.server.publish(1)

    @classmethod
    def tearDownClass(cls):
        cls.server.end()
        shutil.rmtree(cls.prefix)

    def plug_in_inverts_the_band(self, command, env):
        with varnel.find() as picture:
            picture.put(sample_cells())
            run(command, env=env, cwd=self.prefix)
            self.assertTrue((picture.get() == inverted_band(sample_cells())).all(),
                            '%s did not invert the middle band and only it' % command[-1])

    def test_cpp_example_built_with_pkg_config(self):
        env = dict(os.environ, PKG_CONFIG_PATH=os.path.join(self.libdir, 'pkgconfig'))
        flags = run(['pkg-config', '--cflags', '--libs', 'varnel-client'], env=env).split()
        folders = sorted(os.path.realpath(flag[2:]) for flag in flags if flag[:2] in ('-I', '-L'))
        self.assertEqual(folders, sorted([os.path.join(self.prefix, 'include'), self.libdir]),
                         'the .pc does not lead to the prefix it was installed to: %s' % flags)
        program = os.path.join(self.prefix, 'invert-pkg-config')
        # An older standard first, as a compiler's default or a project's own flags give it:
        # the flags must carry the C++20 that the headers need.
        run(['c++', '-std=c++17', os.path.join(self.examples, 'cpp-plugin/invert.cpp'), '-o', program] + flags)
        env = dict(os.environ, LD_LIBRARY_PATH=self.libdir)
        self.assertIn(os.path.realpath(os.path.join(self.libdir, 'libvarnel-client.so.1')),
                      [os.path.realpath(word) for word in run(['ldd', program], env=env).split()])
        self.plug_in_inverts_the_band([program], env)

    def test_cpp_example_built_with_find_package(self):
        build = os.path.join(self.prefix, 'build-invert')
        # A project that asks for an older standard still gets the C++20 that the target needs.
        run(['cmake', '-S', os.path.join(self.examples, 'cpp-plugin'), '-B', build,
             '-DCMAKE_PREFIX_PATH=' + self.prefix, '-DCMAKE_CXX_STANDARD=17'])
        with open(os.path.join(build, 'CMakeCache.txt')) as cache:
            found = [line.split('=', 1)[1].strip() for line in cache if line.startswith('VarnelClient_DIR:')]
        self.assertEqual(found, [os.path.join(self.libdir, 'cmake/VarnelClient')])
        run(['cmake', '--build', build])
        self.plug_in_inverts_the_band([os.path.join(build, 'invert')], dict(os.environ))

    def test_python_example_with_only_the_installed_module(self):
        env = dict(os.environ, PYTHONPATH=os.path.join(self.prefix, 'lib/python3/dist-packages'),
                   PYTHONDONTWRITEBYTECODE='1')
        module = run([sys.executable, '-c', 'import varnel; print(varnel.__file__)'], env=env, cwd=self.prefix)
        self.assertTrue(module.startswith(self.prefix + '/'), module)
        self.plug_in_inverts_the_band([sys.executable, os.path.join(self.examples, 'python-plugin/invert_band.py')], env)

    def test_installed_interfaces_are_what_a_live_host_introspects(self):
        bus = Gio.bus_get_sync(Gio.BusType.SESSION)

        def introspect(path):
            reply = bus.call_sync(self.server.bus_name, path, 'org.freedesktop.DBus.Introspectable', 'Introspect',
                                  None, GLib.VariantType('(s)'), Gio.DBusCallFlags.NONE, int(BOUND * 1000), None)
            return {element.get('name'): ElementTree.canonicalize(ElementTree.tostring(element), strip_text=True)
                    for element in ElementTree.fromstring(reply.unpack()[0]).iter('interface')}

        with varnel.find() as picture:
            served = introspect(picture.path)
        served.update(introspect('/org/varnel/RunningObjectTable'))
        folder = os.path.join(self.prefix, 'share/dbus-1/interfaces')
        files = sorted(os.listdir(folder))
        self.assertEqual(files, ['org.varnel.Broker.Dispatch.xml', 'org.varnel.Broker.RunningObjectTable.xml',
                                 'org.varnel.Varnel._MyImage.xml', 'org.varnel.Varnel.__MyImage.xml'])
        for file in files:
            interfaces = ElementTree.parse(os.path.join(folder, file)).getroot().findall('interface')
            self.assertEqual([element.get('name') + '.xml' for element in interfaces], [file])
            self.assertEqual(ElementTree.canonicalize(ElementTree.tostring(interfaces[0]), strip_text=True),
                             served.get(interfaces[0].get('name')), file)


if __name__ == '__main__':
    unittest.main()
