"""The exports as Python calls: typed results, LumarcError for a failed status. Each Reader owns
a handle of the library (lumarc_device.h), so one program drives many readers at once."""

import ctypes
import operator
import os
from dataclasses import dataclass

from . import _library as L
from .errors import FAIL, LENGTH, NO_CARD, PORT_NOT_OPEN, LumarcError, check


def library():
    """The loaded liblumarc (ctypes.CDLL) with every export declared: the RF_ set, the handle
    API and the trace hook."""
    return L.shared()


def version():
    """The library's version, "MAJOR.MINOR.PATCH"."""
    return library().lumarc_version().decode()


def _integer(value, name, low, high):
    """`value` as an int within low..high. ctypes would cut a wider int to the argument's width
    without a word (block 260 becomes block 4), and bytes(16) of an int is 16 zero bytes."""
    if isinstance(value, bool):
        raise TypeError(f"{name} must be an int, not bool")
    try:
        value = operator.index(value)
    except TypeError:
        raise TypeError(f"{name} must be an int, not {type(value).__name__}") from None
    if not low <= value <= high:
        raise ValueError(f"{name} must be {low} to {high}, not {value}")
    return value


def _byte(value, name):
    return _integer(value, name, 0, 0xFF)


def _int32(value, name):
    return _integer(value, name, -2**31, 2**31 - 1)


def _bytes(value, name):
    """Bytes from a bytes-like object or a list/tuple of byte values; an int or a str is refused
    (bytes(16) would be 16 zero bytes, a str has no one encoding)."""
    if isinstance(value, (list, tuple)):
        try:
            return bytes(value)
        except (TypeError, ValueError) as e:
            raise type(e)(f"{name}: {e}") from None
    try:
        return bytes(memoryview(value))
    except TypeError:
        raise TypeError(f"{name} must be bytes, not {type(value).__name__}") from None


def _buffer(size, data=b""):
    if len(data) > size:
        raise ValueError(f"{len(data)} bytes do not fit a buffer of {size}")
    buf = (ctypes.c_uint8 * size)()
    ctypes.memmove(buf, bytes(data), len(data))
    return buf


def _uid(uid):
    uid = _bytes(uid, "uid")
    if len(uid) != L.ISO15693_UID_SIZE:
        raise ValueError(f"an ISO15693 UID has {L.ISO15693_UID_SIZE} bytes, not {len(uid)}")
    return _buffer(L.ISO15693_UID_SIZE, uid)


def _block_range(first_block, block_count, most):
    """ISO15693 first block and block count (1..most); the library takes the count minus one,
    as it goes on the air."""
    return _byte(first_block, "first_block"), _integer(block_count, "block_count", 1, most)


def is_trailer(block):
    """True when `block` (0 to 255) is a MIFARE One sector trailer, by the library's layout."""
    return library().lumarc_m1_is_trailer(_byte(block, "block")) == 1


def trailer_write_risk(block, trailer):
    """What writing the 16 bytes `trailer` to trailer block `block` would cost for good, by the
    library's access rules: (TRAILER_SAFE, "") or (TRAILER_SECTOR_BLOCKED, TRAILER_FROZEN or
    TRAILER_BLOCKS_LOST, a line naming the sector and the blocks lost). ValueError for a block
    that is no trailer."""
    block = _byte(block, "block")
    trailer = _bytes(trailer, "trailer")
    if len(trailer) != L.M1_BLOCK_SIZE:
        raise ValueError(f"a trailer has {L.M1_BLOCK_SIZE} bytes, not {len(trailer)}")
    text = ctypes.create_string_buffer(L.TRAILER_TEXT_SIZE)
    risk = library().lumarc_m1_trailer_write_risk(block, _buffer(len(trailer), trailer), text,
                                                  len(text))
    if risk == L.TRAILER_NOT_A_TRAILER:
        raise ValueError(f"block {block} is no sector trailer")
    return risk, text.value.decode(errors="replace")


def _refuse_irreversible_trailers(block, data, allow_lock):
    """Raises ValueError before anything is written when a trailer among the 16-byte blocks of
    `data` from `block` would lose blocks, or the trailer itself, for good."""
    if not isinstance(allow_lock, bool):
        raise TypeError(f"allow_lock must be a bool, not {type(allow_lock).__name__}")
    if allow_lock:
        return
    lib = library()
    text = ctypes.create_string_buffer(L.TRAILER_TEXT_SIZE)
    for i in range(len(data) // L.M1_BLOCK_SIZE):
        piece = data[i * L.M1_BLOCK_SIZE:(i + 1) * L.M1_BLOCK_SIZE]
        risk = lib.lumarc_m1_trailer_write_risk(block + i, _buffer(len(piece), piece), text,
                                                len(text))
        if risk not in (L.TRAILER_SAFE, L.TRAILER_NOT_A_TRAILER):
            text = text.value.decode(errors="replace")
            raise ValueError(f"trailer block {block + i} not written: {text} "
                             "(allow_lock=True writes it anyway)")


def _refuse_trailer_value(block, name="block"):
    """A value operation formats or transfers into its block: a trailer would lose its keys."""
    if is_trailer(block):
        raise ValueError(f"{name} {block} is a sector trailer, never a value block")
    return block


@dataclass(frozen=True)
class Device:
    """One entry of the device list."""

    index: int
    path: str
    name: str
    kind: int  # DEV_SERIAL or DEV_HID

    @property
    def is_serial(self):
        return self.kind == L.DEV_SERIAL


@dataclass(frozen=True)
class TypeACard:
    """An ISO14443A card as RF_14443A_Find reports it."""

    uid: bytes
    atqa: bytes
    sak: int


@dataclass(frozen=True)
class ReaderParameters:
    """The reader's stored parameter record (RF_DevGetPara)."""

    baud_code: int
    address: int
    work_mode: int
    request_time: int
    sleep_time: int
    output_style: int
    else_values: bytes
    raw: bytes

    @classmethod
    def from_bytes(cls, raw):
        if len(raw) < 8:
            raise ValueError(f"a parameter record has 8 bytes, the reader sent {len(raw)}")
        return cls(raw[0], raw[1], raw[2], raw[3], raw[4], raw[5], bytes(raw[6:8]), bytes(raw))


@dataclass(frozen=True)
class VicinityCard:
    """An ISO15693 card as RF_15693_Inventory reports it."""

    dsfid: int
    uid: bytes


@dataclass(frozen=True)
class SystemInfo:
    """RF_15693_GetSystemInfor: the values the card flagged, 0 where it did not."""

    dsfid: int
    afi: int
    last_block: int


@dataclass(frozen=True)
class IdCardData:
    """The identity card's text block (UCS-2 fields), encoded photo and fingerprint data."""

    text: bytes
    photo: bytes
    fingerprint: bytes = b""

    def field(self, offset, size):
        """One text field, decoded from UCS-2 little-endian, padding kept."""
        return self.text[offset:offset + size].decode("utf-16-le", errors="replace")


_trace_callback = None  # the ctypes thunk must live as long as the library may call it


def _trace_thunk(callback):
    if not callable(callback):
        raise TypeError(f"callback must be callable or None, not {type(callback).__name__}")
    return L.TRACE_FN(lambda line, _context: callback(line.decode(errors="replace")))


def set_trace(callback):
    """Sends every trace line of every connection (lumarc_trace.h: "<us> tx|rx|drop|open|close|scan
    <device> <hex or reason> <status>") to callback(line: str), on the thread that called the
    library; None stops it. Readers on other threads may call it at the same time. The callback
    must not call the library."""
    global _trace_callback
    if callback is None:
        library().lumarc_set_trace(L.TRACE_FN(), None)
        _trace_callback = None
        return
    thunk = _trace_thunk(callback)
    library().lumarc_set_trace(thunk, None)
    _trace_callback = thunk


def describe_trace_line(line):
    """A trace line in words ("tx RF_DevInfo -> 0x0000 RF_OK"), as `lumarc trace decode` prints
    it; ValueError for a line that is no trace line. Safe to call from a trace callback."""
    raw = line.encode() if isinstance(line, str) else bytes(line)
    lib = library()
    length = lib.lumarc_trace_describe(raw, None, 0)
    if length < 0:
        raise ValueError(f"not a trace line: {raw[:60]!r}")
    text = ctypes.create_string_buffer(length + 1)
    lib.lumarc_trace_describe(raw, text, length + 1)
    return text.value.decode("utf-8", "replace")


def refresh():
    """Scans serial ports and HID readers; returns the device list."""
    lib = library()
    lib.RF_RefreshDev()
    devices = []
    for i in range(lib.RF_GetDevCount()):
        path = lib.RF_GetDevPath(i)
        name = lib.RF_GetDevName(i)
        if path is None:
            break
        # fsdecode: the path goes back to the library as the same bytes.
        devices.append(Device(i, os.fsdecode(path), (name or b"").decode(errors="replace"),
                              lib.RF_GetDevType(i)))
    return devices


def _path_bytes(path):
    path = os.fsencode(path)
    if b"\0" in path:
        raise ValueError("the device path holds a NUL character")
    return path


class Reader:
    """A connection to one reader, through a handle of its own; use it as a context manager:

        with lumarc.Reader(device) as reader:
            card = reader.find()

    `device` is a Device, a device path (a serial port, a hidraw node, a virtual HID socket) or
    an index of the last scan. Readers are independent: each may run on its own thread, and
    closing one leaves the others open. A reader held by another Reader, by the RF_ connection
    or by another program is refused: open() raises LumarcError 0x1001 whose `reason` says
    "busy (EBUSY)". Calls on one Reader from several threads wait for each other."""

    def __init__(self, device, protocol=L.PROTOCOL_QM318, mode="9600,N,8,1"):
        if isinstance(device, Device):
            _path_bytes(device.path)
        elif isinstance(device, str):
            _path_bytes(device)
        else:
            _integer(device, "device", 0, 2**32 - 1)
        if _integer(protocol, "protocol", 0, 2**31 - 1) not in (L.PROTOCOL_QM318,
                                                                L.PROTOCOL_ID_READER):
            raise ValueError(f"protocol must be {L.PROTOCOL_QM318} or {L.PROTOCOL_ID_READER}, "
                             f"not {protocol}")
        if not isinstance(mode, str):
            raise TypeError(f"mode must be a str, not {type(mode).__name__}")
        if "\0" in mode:
            raise ValueError("mode holds a NUL character")
        self.device = device
        self.protocol = protocol
        self.mode = mode
        self.lib = library()
        self._open = False
        self._trace = None
        # Lives as long as the Reader: a call running on another thread never meets a freed one.
        self._handle = self.lib.lumarc_device_new()
        if not self._handle:
            raise MemoryError("the library could not make a reader handle")

    @property
    def is_open(self):
        return self._open

    def open(self):
        """Opens the reader (closing what this Reader had open). A failed open raises
        LumarcError with the library's reason: busy, no such device, not a serial device,
        setting refused, permission denied, or a protocol that does not suit the device."""
        mode = self.mode.encode()
        if isinstance(self.device, (Device, str)):
            path = self.device.path if isinstance(self.device, Device) else self.device
            function = "lumarc_open"
            status = self.lib.lumarc_open(self._handle, _path_bytes(path), mode, self.protocol)
        else:
            function = "lumarc_open_index"
            count = self.lib.RF_GetDevCount()
            if self.device >= count:
                self.close()
                raise LumarcError(PORT_NOT_OPEN, function,
                                  f"no device {self.device} in the last scan ({count} listed)")
            status = self.lib.lumarc_open_index(self._handle, self.device, mode, self.protocol)
        if status != 0:
            reason = (self.lib.lumarc_last_error(self._handle) or b"").decode(errors="replace")
            # A protocol the device does not suit leaves its port open: let it go.
            self.close()
            raise LumarcError(status, function, reason)
        self._open = True
        return self

    def close(self):
        """Closes this Reader's reader; the others stay open. open() may follow again."""
        self._open = False
        if self._handle:
            self.lib.lumarc_close(self._handle)

    def set_trace(self, callback):
        """Sends this Reader's trace lines (its frames, its open and close) to callback(line: str),
        on the thread that called it; None stops it. The callback must not call the library."""
        thunk = None if callback is None else _trace_thunk(callback)
        self.lib.lumarc_set_device_trace(self._handle, thunk or L.TRACE_FN(), None)
        self._trace = thunk

    def __del__(self):
        handle = getattr(self, "_handle", None)
        if handle:
            self._handle = None
            self._open = False
            try:
                self.lib.lumarc_device_free(handle)  # closes it first
            except Exception:
                pass

    def __enter__(self):
        return self.open()

    def __exit__(self, *exc):
        self.close()

    def __repr__(self):
        state = "open" if self._open else "closed"
        return f"<lumarc.Reader {self.device!r} {state}>"

    def _run(self, function, *args):
        """The status of the handle operation `function` (lumarc_device.h) on this Reader."""
        return getattr(self.lib, function)(self._handle, *args)

    def _check(self, function, *args):
        check(self._run(function, *args), function)

    # ---- raw commands and reader control

    def transceive(self, request):
        """A raw command's reply data."""
        request = _bytes(request, "request")
        if not request:
            raise ValueError("an empty request")
        reply = _buffer(L.TRANSCEIVE_REPLY_SIZE)
        length = ctypes.c_int32(0)
        self._check("lumarc_transceive", _buffer(len(request), request), len(request), reply,
                    ctypes.byref(length))
        return bytes(reply[:length.value])

    def info(self):
        """The reader's identification text."""
        reply = _buffer(L.DEV_INFO_SIZE)
        length = ctypes.c_int32(0)
        self._check("lumarc_dev_info", reply, ctypes.byref(length))
        return bytes(reply[:length.value]).rstrip(b"\0").decode("latin-1")

    def parameters(self):
        reply = _buffer(L.DEV_PARA_SIZE)
        length = ctypes.c_int32(0)
        self._check("lumarc_dev_get_para", reply, ctypes.byref(length))
        return ReaderParameters.from_bytes(bytes(reply[:length.value]))

    def set_parameters(self, record):
        """Writes the record (bytes, or ReaderParameters' raw bytes); returns the answer."""
        record = record.raw if isinstance(record, ReaderParameters) else _bytes(record, "record")
        if len(record) > L.DEV_SET_PARA_MAX:
            raise ValueError(f"at most {L.DEV_SET_PARA_MAX} parameter bytes")
        buf = _buffer(L.DEV_SET_PARA_MAX, record)
        length = ctypes.c_int32(len(record))
        self._check("lumarc_dev_set_para", buf, ctypes.byref(length))
        return bytes(buf[:length.value])

    def beep_led(self, control, pattern):
        self._check("lumarc_dev_beep_led", _byte(control, "control"), _byte(pattern, "pattern"))

    # ---- ISO14443A, Ultralight, MIFARE One

    def find(self, mode=0):
        """Requests a Type A card (mode 0 REQA, 1 WUPA). None when no card answers."""
        info = L.TypeACardInfo()
        status = self._run("lumarc_14443a_find", _byte(mode, "mode"), ctypes.byref(info))
        if status == NO_CARD:
            return None
        check(status, "lumarc_14443a_find")
        return TypeACard(bytes(info.uid[:info.uidLength]), bytes(info.atqa), info.sak)

    def halt(self):
        self._check("lumarc_14443a_halt")

    def ul_read(self, first_page, page_count=16):
        first_page = _byte(first_page, "first_page")
        page_count = _integer(page_count, "page_count", 1, L.UL_READ_MAX // 4)
        buf = _buffer(L.UL_READ_MAX)
        self._check("lumarc_ul_read_page", first_page, page_count, buf)
        return bytes(buf[:4 * page_count])

    def ul_write(self, first_page, data):
        first_page = _byte(first_page, "first_page")
        data = _bytes(data, "data")
        if len(data) % 4 or not 0 < len(data) // 4 <= L.UL_WRITE_MAX_PAGES:
            raise ValueError(f"whole pages of 4 bytes, 1 to {L.UL_WRITE_MAX_PAGES}")
        self._check("lumarc_ul_write_page", first_page, len(data) // 4, _buffer(len(data), data))

    def m1_auth(self, block, key, key_type=0x60, key_mode=0x80):
        """Authenticates the sector of `block` with a 6-byte key (key_type 0x60 A, 0x61 B)."""
        block = _byte(block, "block")
        key = _bytes(key, "key")
        if len(key) != 6:
            raise ValueError("a MIFARE key has 6 bytes")
        if _byte(key_type, "key_type") not in (0x60, 0x61):
            raise ValueError(f"key_type must be 0x60 (key A) or 0x61 (key B), not {key_type:#x}")
        self._check("lumarc_m1_auth_sector", block, key_type, _byte(key_mode, "key_mode"),
                    _buffer(6, key))

    @staticmethod
    def _m1_blocks(block, count):
        """Block and count of a MIFARE read or write: one to four blocks within a four-block
        group, as the reader takes them."""
        block = _byte(block, "block")
        count = _integer(count, "count", 1, 4)
        if block % 4 + count > 4:
            raise ValueError(f"{count} blocks from block {block} cross a four-block group")
        return block, count

    def m1_read(self, block, count=1):
        block, count = self._m1_blocks(block, count)
        buf = _buffer(L.M1_BLOCK_SIZE * count)
        self._check("lumarc_m1_read_block", block, buf, count)
        return bytes(buf)

    def m1_write(self, block, data, allow_lock=False):
        """Writes whole 16-byte blocks. A sector trailer among them whose access bits would lose
        blocks (or the trailer itself) for good raises ValueError naming them, and nothing is
        written, unless allow_lock=True."""
        data = _bytes(data, "data")
        if not data or len(data) % L.M1_BLOCK_SIZE:
            raise ValueError("whole blocks of 16 bytes")
        block, count = self._m1_blocks(block, len(data) // L.M1_BLOCK_SIZE)
        _refuse_irreversible_trailers(block, data, allow_lock)
        self._check("lumarc_m1_write_block", block, _buffer(len(data), data), count)

    # Value operations on a sector trailer are refused here: the card would refuse them too, and
    # a value block's format in place of a trailer would overwrite both keys.

    def m1_value_init(self, block, value):
        block = _refuse_trailer_value(_byte(block, "block"))
        self._check("lumarc_m1_value_init", block, _int32(value, "value"))

    def m1_value_read(self, block):
        value = ctypes.c_int32(0)
        self._check("lumarc_m1_value_read", _byte(block, "block"), ctypes.byref(value))
        return value.value

    def m1_value_increment(self, block, value):
        block = _refuse_trailer_value(_byte(block, "block"))
        self._check("lumarc_m1_value_increment", block, _int32(value, "value"))

    def m1_value_decrement(self, block, value):
        block = _refuse_trailer_value(_byte(block, "block"))
        self._check("lumarc_m1_value_decrement", block, _int32(value, "value"))

    def m1_value_backup(self, source_block, target_block):
        """Restores the value of source_block and transfers it into target_block."""
        source_block = _refuse_trailer_value(_byte(source_block, "source_block"), "source_block")
        target_block = _refuse_trailer_value(_byte(target_block, "target_block"), "target_block")
        self._check("lumarc_m1_value_backup", source_block, target_block)

    # ---- ISO14443-4 and SAM

    def _reset(self, function, *args):
        response = _buffer(L.RESET_RESPONSE_SIZE)
        length = ctypes.c_uint8(0)
        self._check(function, *args, response, ctypes.byref(length))
        return bytes(response[:length.value])

    def _apdu(self, function, apdu):
        apdu = _bytes(apdu, "apdu")
        buf = _buffer(L.APDU_BUFFER_SIZE, apdu)
        length = ctypes.c_int32(len(apdu))
        self._check(function, buf, ctypes.byref(length))
        return bytes(buf[:length.value])

    def activate(self, parameter):
        """Activates an ISO14443-4 card (low nibble 9 Type A, 0xA Type B); the ATS or ATTRIB."""
        return self._reset("lumarc_14443_rst", _byte(parameter, "parameter"))

    def apdu(self, apdu):
        """Exchanges an APDU with the activated card; the response with its status word."""
        return self._apdu("lumarc_14443_cos", apdu)

    def sam_reset(self, slot, baud_index=0, voltage_index=0):
        """Resets the SAM in slot 1 or 2; its ATR."""
        return self._reset(f"lumarc_sam{self._slot(slot)}_rst", _byte(baud_index, "baud_index"),
                           _byte(voltage_index, "voltage_index"))

    def sam_apdu(self, slot, apdu):
        return self._apdu(f"lumarc_sam{self._slot(slot)}_cos", apdu)

    @staticmethod
    def _slot(slot):
        return _integer(slot, "SAM slot", 1, 2)

    # ---- identity card

    def id_card_serial(self):
        buf = _buffer(L.IDCARD_SN_SIZE)
        self._check("lumarc_idcard_read_sn", buf)
        return bytes(buf)

    def read_id_card(self, fingerprint=False):
        """Reads the identity card (protocol 2); None when no card answers."""
        if not isinstance(fingerprint, bool):
            raise TypeError(f"fingerprint must be a bool, not {type(fingerprint).__name__}")
        text = _buffer(L.IDCARD_TEXT_SIZE)
        photo = _buffer(L.IDCARD_PHOTO_SIZE)
        photo_length = ctypes.c_int32(0)
        if fingerprint:
            finger = _buffer(L.IDCARD_FINGERPRINT_SIZE)
            finger_length = ctypes.c_int32(0)
            function = "lumarc_idcard_read_finger"
            status = self._run(function, text, photo, ctypes.byref(photo_length), finger,
                               ctypes.byref(finger_length))
        else:
            function = "lumarc_idcard_read_info"
            status = self._run(function, text, photo, ctypes.byref(photo_length))
        if status == NO_CARD:
            return None
        check(status, function)
        return IdCardData(bytes(text), bytes(photo[:photo_length.value]),
                          bytes(finger[:finger_length.value]) if fingerprint else b"")

    # ---- ISO15693

    def inventory(self, mode=0):
        """Finds a vicinity card; None when no card answers."""
        dsfid = ctypes.c_uint8(0)
        uid = _buffer(L.ISO15693_UID_SIZE)
        status = self._run("lumarc_15693_inventory", _byte(mode, "mode"), ctypes.byref(dsfid),
                           uid)
        if status == NO_CARD:
            return None
        check(status, "lumarc_15693_inventory")
        return VicinityCard(dsfid.value, bytes(uid))

    def stay_quiet(self, uid):
        self._check("lumarc_15693_stay_quiet", _uid(uid))

    def select(self, uid):
        self._check("lumarc_15693_select", _uid(uid))

    def reset_to_ready(self, uid):
        self._check("lumarc_15693_reset_to_ready", _uid(uid))

    def iso15693_read(self, uid, first_block, block_count):
        """The data of block_count blocks (1 to 256) from first_block."""
        first_block, block_count = _block_range(first_block, block_count, 256)
        uid = _uid(uid)
        buf = _buffer(L.ISO15693_READ_BUFFER_SIZE)
        length = ctypes.c_int32(0)
        self._check("lumarc_15693_read_block", first_block, block_count - 1, uid, buf,
                    ctypes.byref(length))
        if length.value == 0 or length.value % block_count:
            # Not the blocks asked for: no block size would make these bytes card data.
            raise LumarcError(LENGTH, f"lumarc_15693_read_block ({length.value} bytes for "
                                      f"{block_count} blocks)")
        return bytes(buf[:length.value])

    def iso15693_write(self, uid, first_block, data):
        first_block = _byte(first_block, "first_block")
        data = _bytes(data, "data")
        blocks = len(data) // 4
        if len(data) % 4 or not 1 <= blocks <= L.ISO15693_WRITE_MAX_N + 1:
            raise ValueError(f"whole blocks of 4 bytes, 1 to {L.ISO15693_WRITE_MAX_N + 1}")
        self._check("lumarc_15693_write_block", first_block, blocks - 1, _uid(uid),
                    _buffer(len(data), data))

    def block_status(self, uid, first_block, block_count):
        """One security status byte per block (bit 0: locked), block_count (1 to 256) blocks."""
        first_block, block_count = _block_range(first_block, block_count,
                                                L.ISO15693_STATUS_BUFFER_SIZE)
        uid = _uid(uid)
        buf = _buffer(L.ISO15693_STATUS_BUFFER_SIZE)
        self._check("lumarc_15693_get_block_status", first_block, block_count - 1, uid, buf)
        return bytes(buf[:block_count])

    def lock_block(self, uid, block):
        self._check("lumarc_15693_lock_block", _byte(block, "block"), _uid(uid))

    def write_afi(self, uid, afi):
        self._check("lumarc_15693_write_afi", _uid(uid), _byte(afi, "afi"))

    def write_dsfid(self, uid, dsfid):
        self._check("lumarc_15693_write_dsfid", _uid(uid), _byte(dsfid, "dsfid"))

    def system_info(self, uid):
        uid = _uid(uid)
        values = [ctypes.c_uint8(0) for _ in range(3)]
        self._check("lumarc_15693_get_system_info", uid, *(ctypes.byref(v) for v in values))
        return SystemInfo(*(v.value for v in values))

    def lock_afi(self, uid):
        """Not offered by the library (it has no reader command): always raises LumarcError with
        status 1, after the same UID check as the other ISO15693 calls."""
        _uid(uid)
        raise LumarcError(FAIL, "lock_afi (no reader command locks the AFI)")

    def lock_dsfid(self, uid):
        """Not offered by the library (it has no reader command): always raises LumarcError with
        status 1, after the same UID check as the other ISO15693 calls."""
        _uid(uid)
        raise LumarcError(FAIL, "lock_dsfid (no reader command locks the DSFID)")
