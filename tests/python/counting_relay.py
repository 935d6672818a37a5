"""A relay on loopback TCP in front of the test's TCP bus that carries every connection byte
for byte and counts the bytes that clients send to the bus: what a put cost on the link."""
import socket
import threading


class CountingRelay:
    def __init__(self, bus_address):
        transport, _, fields = bus_address.partition(':')
        if transport != 'tcp':
            raise ValueError('the relay reaches a bus on TCP, not %s' % bus_address)
        options = dict(field.split('=', 1) for field in fields.split(','))
        self._bus = (options['host'], int(options['port']))
        self._lock = threading.Lock()
        self._to_bus = 0
        self._listener = socket.create_server(('127.0.0.1', 0))
        self.address = 'tcp:host=127.0.0.1,port=%d' % self._listener.getsockname()[1]
        threading.Thread(target=self._accept, daemon=True).start()

    @property
    def bytes_to_bus(self):
        with self._lock:
            return self._to_bus

    def close(self):
        self._listener.close()

    def _accept(self):
        while True:
            try:
                client, _ = self._listener.accept()
            except OSError:
                return  # closed
            bus = socket.create_connection(self._bus)
            threading.Thread(target=self._carry, args=(client, bus, True), daemon=True).start()
            threading.Thread(target=self._carry, args=(bus, client, False), daemon=True).start()

    def _carry(self, source, target, counted):
        try:
            while True:
                data = source.recv(1 << 16)
                if not data:
                    break
                if counted:  # before it can reach the bus, and a reply come back
                    with self._lock:
                        self._to_bus += len(data)
                target.sendall(data)
        except OSError:
            pass  # the other direction closed first
        finally:
            target.close()
            source.close()
