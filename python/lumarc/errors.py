"""Status codes of the library and the one exception that carries them. Texts, names and
meanings come from the library's one table (lumarc_status_text, _name, _meaning)."""

import operator

from . import _library

OK = 0x0000
FAIL = 0x0001
NOT_CONNECTED = 0x1000
PORT_NOT_OPEN = 0x1001
PORT_KIND = 0x1002
PROTOCOL = 0x1003
TIMEOUT = 0x1004
CHECKSUM = 0x1005
LENGTH = 0x1006
ECHO = 0x1007
NO_CARD = 0x00FF


def _code(code):
    """A status as the library takes it: ctypes would cut a wider int to 32 bits silently."""
    if isinstance(code, bool):
        raise TypeError("a status code must be an int, not bool")
    code = operator.index(code)
    if not 0 <= code <= 0xFFFFFFFF:
        raise ValueError(f"a status code is 0 to 0xFFFFFFFF, not {code}")
    return code


def status_text(code):
    """The text a log writes after "0x%04X: " ("Communication over time!"); "Unknow error!" for
    a code the library's table does not hold."""
    return _library.shared().lumarc_status_text(_code(code)).decode()


def status_name(code):
    """The status macro's name ("RF_ERR_TIMEOUT"); None for a code the table does not hold (the
    reader's own codes among them)."""
    name = _library.shared().lumarc_status_name(_code(code))
    return name.decode() if name is not None else None


def status_meaning(code):
    """One sentence saying what the status tells the caller."""
    return _library.shared().lumarc_status_meaning(_code(code)).decode()


class LumarcError(Exception):
    """A non-zero status of a library call: `code` is the status, `text` its log text, `name` its
    macro name (None for the reader's own codes), `meaning` what it tells the caller. `reason`
    is the library's account of why an open failed ("/dev/ttyUSB0: cannot open the serial port:
    busy (EBUSY)"), empty for other calls."""

    def __init__(self, code, function=None, reason=""):
        self.code = code
        self.text = status_text(code)
        self.name = status_name(code)
        self.meaning = status_meaning(code)
        self.function = function
        self.reason = reason
        where = f"{function}: " if function else ""
        why = f" ({reason})" if reason else ""
        super().__init__(f"{where}0x{code:04X}: {self.text}{why}")


def check(code, function=None):
    """Raises LumarcError for any status but 0."""
    if code != OK:
        raise LumarcError(code, function)
