"""The change-put tests' own host (tests/kit/change_host_main.cpp): one picture of
619 x 450 cells of 7, whose every put it names on its stdout before it answers."""
import os
import select
import subprocess

from image_server import BOUND

WIDTH, HEIGHT, FILL = 619, 450, 7


class ChangeHost:
    def __init__(self, takes_changes):
        arguments = [os.environ['VARNEL_CHANGE_HOST'], str(WIDTH), str(HEIGHT), str(FILL)]
        self.process = subprocess.Popen(arguments + ([] if takes_changes else ['--without-changes']),
                                        stdout=subprocess.PIPE, bufsize=0)
        line = self.next_line()
        if not line.startswith('ready '):
            self.end()
            raise RuntimeError('the change host did not start: %r' % line)
        self.bus_name = line.split()[1]

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.end()

    def next_line(self):
        """Its next line ("whole put", "changes stored", "changes refused", "changes
        unknown"); '' when none comes in time."""
        # Unbuffered, so that a line read leaves the next in the pipe for select to see.
        ready, _, _ = select.select([self.process.stdout], [], [], BOUND)
        return self.process.stdout.readline().decode().strip() if ready else ''

    def end(self):
        self.process.kill()
        self.process.wait()
        self.process.stdout.close()
