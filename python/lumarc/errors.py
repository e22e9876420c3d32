"""Status codes of the library and the one exception that carries them."""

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

# The texts the console writes into its log after "0x%04X: ".
_TEXTS = {
    OK: "SUCCESS",
    FAIL: "FAILURE",
    NO_CARD: "Not find any Card!",
    NOT_CONNECTED: "Check device is connected!",
    PORT_NOT_OPEN: "Device connected error!",
    PORT_KIND: "Device port error!",
    PROTOCOL: "Protocol select error!",
    TIMEOUT: "Communication over time!",
    CHECKSUM: "Communication verify error!",
    LENGTH: "Communication length error!",
    ECHO: "Communication command error!",
}


def status_text(code):
    """The console's text for a status code."""
    return _TEXTS.get(code, "Unknow error!")


class LumarcError(Exception):
    """A non-zero status of an RF_ call: `code` is the status, `text` the console's text."""

    def __init__(self, code, function=None):
        self.code = code
        self.text = status_text(code)
        self.function = function
        where = f"{function}: " if function else ""
        super().__init__(f"{where}0x{code:04X}: {self.text}")


def check(code, function=None):
    """Raises LumarcError for any status but 0."""
    if code != OK:
        raise LumarcError(code, function)
