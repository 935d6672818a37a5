"""What can go wrong, as kinds a program can branch on. Every error is a varnel.Error."""


class Error(Exception):
    """Any failure of the module. `name` is the D-Bus error name when the bus or the host
    gave one, else None."""

    def __init__(self, message, name=None):
        super().__init__(message)
        self.name = name


class NotRunning(Error):
    """No Varnel has a picture (or the one asked of has gone, also during a call)."""


class NotFound(Error):
    """No such process or object: a pid without a picture, an entry revoked since it was
    listed, a picture its host disconnected (closed its window)."""


class Refused(Error):
    """The host refused the call; `reason` is what it said."""

    def __init__(self, reason, name=None):
        super().__init__(reason, name)
        self.reason = reason


class TooLarge(Error):
    """The value is over what the bus carries: 32 MiB inline, 1 GiB in shared memory."""


class Changed(Error):
    """put_if_unchanged: the host no longer holds the grid this picture last got or put
    (someone else wrote in between); nothing was stored."""


class BusUnreachable(Error):
    """The session bus cannot be reached; `address` and `reason` say where and why."""

    def __init__(self, address, reason):
        super().__init__('cannot reach the session bus at %s: %s' % (address, reason))
        self.address = address
        self.reason = reason


class TimedOut(Error):
    """No answer within the call's bound (the host is stopped, or busy in a dialog)."""


class BusLost(Error):
    """The connection to the session bus closed; the host may still have done what was asked."""
