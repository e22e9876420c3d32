"""The exports as Python calls: typed results, LumarcError for a failed status."""

import ctypes
import operator
import threading
import weakref
from dataclasses import dataclass

from . import _library as L
from .errors import LENGTH, NO_CARD, LumarcError, check

_lib = None
_lib_lock = threading.Lock()


def library():
    """The loaded liblumarc (ctypes.CDLL) with every RF_ export declared."""
    global _lib
    with _lib_lock:
        if _lib is None:
            _lib = L.load()
        return _lib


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


def set_trace(callback):
    """Sends every frame trace line (lumarc_trace.h: "<us> tx|rx|drop <device> <hex> <status>")
    to callback(line: str), on the thread that called the export; None stops it. The callback
    must not call the library."""
    global _trace_callback
    if callback is not None and not callable(callback):
        raise TypeError(f"callback must be callable or None, not {type(callback).__name__}")
    lib = library()
    if not hasattr(lib, "lumarc_set_trace"):
        raise NotImplementedError("this liblumarc has no frame trace")
    if callback is None:
        lib.lumarc_set_trace(L.TRACE_FN(), None)
        _trace_callback = None
        return
    thunk = L.TRACE_FN(lambda line, _context: callback(line.decode(errors="replace")))
    lib.lumarc_set_trace(thunk, None)
    _trace_callback = thunk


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
        devices.append(Device(i, path.decode(errors="replace"),
                              (name or b"").decode(errors="replace"), lib.RF_GetDevType(i)))
    return devices


# The library has one connection per process: the Reader holding it, while it is open.
_connection_lock = threading.Lock()
_connection_owner = None  # weakref.ref to the open Reader


def _owner():
    return _connection_owner() if _connection_owner is not None else None


class Reader:
    """A connection to one reader; use it as a context manager:

        with lumarc.Reader(device) as reader:
            card = reader.find()

    `device` is a Device, a device path or an index of the last scan (a path scans first).
    The library keeps one connection per process, so only one Reader is open at a time: opening
    a second one raises RuntimeError until the first is closed."""

    def __init__(self, device, protocol=L.PROTOCOL_QM318, mode="9600,N,8,1"):
        if not isinstance(device, (Device, str)):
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

    def open(self):
        global _connection_owner
        with _connection_lock:
            owner = _owner()
            if owner is not None and owner is not self:
                raise RuntimeError(
                    f"another Reader ({owner.device!r}) is open in this process; the library "
                    "keeps one connection per process, so close that one first")
            index = self.device
            if isinstance(index, Device):
                index = index.index
            elif isinstance(index, str):
                matches = [d for d in refresh() if d.path == self.device]
                if not matches:
                    raise LumarcError(0x1001, f"RF_ConnectDev ({self.device} is not listed)")
                index = matches[0].index
            status = self.lib.RF_ConnectDev(index, self.mode.encode(), self.protocol)
            if status != 0:
                # A protocol the device does not suit leaves the port open: nobody owns it.
                self.lib.RF_DisconnectDev()
                self._open = False
                _connection_owner = None
            check(status, "RF_ConnectDev")
            self._open = True
            _connection_owner = weakref.ref(self)
        return self

    def close(self):
        global _connection_owner
        with _connection_lock:
            if self._open:
                self.lib.RF_DisconnectDev()
                self._open = False
                if _owner() is self:
                    _connection_owner = None

    def __del__(self):
        # A Reader dropped while open would otherwise leave the connection held by nobody.
        try:
            self.close()
        except Exception:
            pass

    def __enter__(self):
        return self.open()

    def __exit__(self, *exc):
        self.close()

    # ---- raw commands and reader control

    def transceive(self, request):
        """RF_Data_Transcive: the reply data of a raw command."""
        request = _bytes(request, "request")
        if not request:
            raise ValueError("an empty request")
        reply = _buffer(L.TRANSCEIVE_REPLY_SIZE)
        length = ctypes.c_int32(0)
        check(self.lib.RF_Data_Transcive(_buffer(len(request), request), len(request), reply,
                                         ctypes.byref(length)), "RF_Data_Transcive")
        return bytes(reply[:length.value])

    def info(self):
        """The reader's identification text."""
        reply = _buffer(L.DEV_INFO_SIZE)
        length = ctypes.c_int32(0)
        check(self.lib.RF_DevInfo(reply, ctypes.byref(length)), "RF_DevInfo")
        return bytes(reply[:length.value]).rstrip(b"\0").decode("latin-1")

    def parameters(self):
        reply = _buffer(L.DEV_PARA_SIZE)
        length = ctypes.c_int32(0)
        check(self.lib.RF_DevGetPara(reply, ctypes.byref(length)), "RF_DevGetPara")
        return ReaderParameters.from_bytes(bytes(reply[:length.value]))

    def set_parameters(self, record):
        """Writes the record (bytes, or ReaderParameters' raw bytes); returns the answer."""
        record = record.raw if isinstance(record, ReaderParameters) else _bytes(record, "record")
        if len(record) > L.DEV_SET_PARA_MAX:
            raise ValueError(f"at most {L.DEV_SET_PARA_MAX} parameter bytes")
        buf = _buffer(L.DEV_SET_PARA_MAX, record)
        length = ctypes.c_int32(len(record))
        check(self.lib.RF_DevSetPara(buf, ctypes.byref(length)), "RF_DevSetPara")
        return bytes(buf[:length.value])

    def beep_led(self, control, pattern):
        check(self.lib.RF_DevBeepLed(_byte(control, "control"), _byte(pattern, "pattern")),
              "RF_DevBeepLed")

    # ---- ISO14443A, Ultralight, MIFARE One

    def find(self, mode=0):
        """Requests a Type A card (mode 0 REQA, 1 WUPA). None when no card answers."""
        info = L.TypeACardInfo()
        status = self.lib.RF_14443A_Find(_byte(mode, "mode"), ctypes.byref(info))
        if status == NO_CARD:
            return None
        check(status, "RF_14443A_Find")
        return TypeACard(bytes(info.uid[:info.uidLength]), bytes(info.atqa), info.sak)

    def halt(self):
        check(self.lib.RF_14443A_Halt(), "RF_14443A_Halt")

    def ul_read(self, first_page, page_count=16):
        first_page = _byte(first_page, "first_page")
        page_count = _integer(page_count, "page_count", 1, L.UL_READ_MAX // 4)
        buf = _buffer(L.UL_READ_MAX)
        check(self.lib.RF_UL_ReadPage(first_page, page_count, buf), "RF_UL_ReadPage")
        return bytes(buf[:4 * page_count])

    def ul_write(self, first_page, data):
        first_page = _byte(first_page, "first_page")
        data = _bytes(data, "data")
        if len(data) % 4 or not 0 < len(data) // 4 <= L.UL_WRITE_MAX_PAGES:
            raise ValueError(f"whole pages of 4 bytes, 1 to {L.UL_WRITE_MAX_PAGES}")
        check(self.lib.RF_UL_WritPage(first_page, len(data) // 4, _buffer(len(data), data)),
              "RF_UL_WritPage")

    def m1_auth(self, block, key, key_type=0x60, key_mode=0x80):
        """Authenticates the sector of `block` with a 6-byte key (key_type 0x60 A, 0x61 B)."""
        block = _byte(block, "block")
        key = _bytes(key, "key")
        if len(key) != 6:
            raise ValueError("a MIFARE key has 6 bytes")
        if _byte(key_type, "key_type") not in (0x60, 0x61):
            raise ValueError(f"key_type must be 0x60 (key A) or 0x61 (key B), not {key_type:#x}")
        check(self.lib.RF_M1_AuthSector(block, key_type, _byte(key_mode, "key_mode"),
                                        _buffer(6, key)), "RF_M1_AuthSector")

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
        check(self.lib.RF_M1_ReadBlock(block, buf, count), "RF_M1_ReadBlock")
        return bytes(buf)

    def m1_write(self, block, data):
        data = _bytes(data, "data")
        if not data or len(data) % L.M1_BLOCK_SIZE:
            raise ValueError("whole blocks of 16 bytes")
        block, count = self._m1_blocks(block, len(data) // L.M1_BLOCK_SIZE)
        check(self.lib.RF_M1_WriteBlock(block, _buffer(len(data), data), count),
              "RF_M1_WriteBlock")

    def m1_value_init(self, block, value):
        check(self.lib.RF_M1_ValueInit(_byte(block, "block"), _int32(value, "value")),
              "RF_M1_ValueInit")

    def m1_value_read(self, block):
        value = ctypes.c_int32(0)
        check(self.lib.RF_M1_ValueRead(_byte(block, "block"), ctypes.byref(value)),
              "RF_M1_ValueRead")
        return value.value

    def m1_value_increment(self, block, value):
        check(self.lib.RF_M1_ValueIncrement(_byte(block, "block"), _int32(value, "value")),
              "RF_M1_ValueIncrement")

    def m1_value_decrement(self, block, value):
        check(self.lib.RF_M1_ValueDecrement(_byte(block, "block"), _int32(value, "value")),
              "RF_M1_ValueDecrement")

    def m1_value_backup(self, source_block, target_block):
        check(self.lib.RF_M1_ValueBackup(_byte(source_block, "source_block"),
                                         _byte(target_block, "target_block")),
              "RF_M1_ValueBackup")

    # ---- ISO14443-4 and SAM

    def _reset(self, name, *args):
        response = _buffer(L.RESET_RESPONSE_SIZE)
        length = ctypes.c_uint8(0)
        check(getattr(self.lib, name)(*args, response, ctypes.byref(length)), name)
        return bytes(response[:length.value])

    def _apdu(self, name, apdu):
        apdu = _bytes(apdu, "apdu")
        buf = _buffer(L.APDU_BUFFER_SIZE, apdu)
        length = ctypes.c_int32(len(apdu))
        check(getattr(self.lib, name)(buf, ctypes.byref(length)), name)
        return bytes(buf[:length.value])

    def activate(self, parameter):
        """Activates an ISO14443-4 card (low nibble 9 Type A, 0xA Type B); the ATS or ATTRIB."""
        return self._reset("RF_14443_RST", _byte(parameter, "parameter"))

    def apdu(self, apdu):
        """Exchanges an APDU with the activated card; the response with its status word."""
        return self._apdu("RF_14443_COS", apdu)

    def sam_reset(self, slot, baud_index=0, voltage_index=0):
        """Resets the SAM in slot 1 or 2; its ATR."""
        return self._reset(f"RF_SAM{self._slot(slot)}_RST", _byte(baud_index, "baud_index"),
                           _byte(voltage_index, "voltage_index"))

    def sam_apdu(self, slot, apdu):
        return self._apdu(f"RF_SAM{self._slot(slot)}_COS", apdu)

    @staticmethod
    def _slot(slot):
        return _integer(slot, "SAM slot", 1, 2)

    # ---- identity card

    def id_card_serial(self):
        buf = _buffer(L.IDCARD_SN_SIZE)
        check(self.lib.RF_IDCard_ReadSN(buf), "RF_IDCard_ReadSN")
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
            status = self.lib.RF_IDCard_ReadFinger(text, photo, ctypes.byref(photo_length),
                                                   finger, ctypes.byref(finger_length))
            name = "RF_IDCard_ReadFinger"
        else:
            status = self.lib.RF_IDCard_ReadInfo(text, photo, ctypes.byref(photo_length))
            name = "RF_IDCard_ReadInfo"
        if status == NO_CARD:
            return None
        check(status, name)
        return IdCardData(bytes(text), bytes(photo[:photo_length.value]),
                          bytes(finger[:finger_length.value]) if fingerprint else b"")

    # ---- ISO15693

    def inventory(self, mode=0):
        """Finds a vicinity card; None when no card answers."""
        dsfid = ctypes.c_uint8(0)
        uid = _buffer(L.ISO15693_UID_SIZE)
        status = self.lib.RF_15693_Inventory(_byte(mode, "mode"), ctypes.byref(dsfid), uid)
        if status == NO_CARD:
            return None
        check(status, "RF_15693_Inventory")
        return VicinityCard(dsfid.value, bytes(uid))

    def stay_quiet(self, uid):
        check(self.lib.RF_15693_StayQuiet(_uid(uid)), "RF_15693_StayQuiet")

    def select(self, uid):
        check(self.lib.RF_15693_Select(_uid(uid)), "RF_15693_Select")

    def reset_to_ready(self, uid):
        check(self.lib.RF_15693_ResetToReady(_uid(uid)), "RF_15693_ResetToReady")

    def iso15693_read(self, uid, first_block, block_count):
        """The data of block_count blocks (1 to 256) from first_block."""
        first_block, block_count = _block_range(first_block, block_count, 256)
        uid = _uid(uid)
        buf = _buffer(L.ISO15693_READ_BUFFER_SIZE)
        length = ctypes.c_int32(0)
        check(self.lib.RF_15693_ReadBlock(first_block, block_count - 1, uid, buf,
                                          ctypes.byref(length)), "RF_15693_ReadBlock")
        if length.value == 0 or length.value % block_count:
            # Not the blocks asked for: no block size would make these bytes card data.
            raise LumarcError(LENGTH, f"RF_15693_ReadBlock ({length.value} bytes for "
                                      f"{block_count} blocks)")
        return bytes(buf[:length.value])

    def iso15693_write(self, uid, first_block, data):
        first_block = _byte(first_block, "first_block")
        data = _bytes(data, "data")
        blocks = len(data) // 4
        if len(data) % 4 or not 1 <= blocks <= L.ISO15693_WRITE_MAX_N + 1:
            raise ValueError(f"whole blocks of 4 bytes, 1 to {L.ISO15693_WRITE_MAX_N + 1}")
        check(self.lib.RF_15693_WriteBlock(first_block, blocks - 1, _uid(uid),
                                           _buffer(len(data), data)), "RF_15693_WriteBlock")

    def block_status(self, uid, first_block, block_count):
        """One security status byte per block (bit 0: locked), block_count (1 to 256) blocks."""
        first_block, block_count = _block_range(first_block, block_count,
                                                L.ISO15693_STATUS_BUFFER_SIZE)
        uid = _uid(uid)
        buf = _buffer(L.ISO15693_STATUS_BUFFER_SIZE)
        check(self.lib.RF_15693_GetBlockStatus(first_block, block_count - 1, uid, buf),
              "RF_15693_GetBlockStatus")
        return bytes(buf[:block_count])

    def lock_block(self, uid, block):
        check(self.lib.RF_15693_LockBlock(_byte(block, "block"), _uid(uid)),
              "RF_15693_LockBlock")

    def write_afi(self, uid, afi):
        check(self.lib.RF_15693_WriteAFI(_uid(uid), _byte(afi, "afi")), "RF_15693_WriteAFI")

    def write_dsfid(self, uid, dsfid):
        check(self.lib.RF_15693_WriteDSFID(_uid(uid), _byte(dsfid, "dsfid")),
              "RF_15693_WriteDSFID")

    def system_info(self, uid):
        uid = _uid(uid)
        values = [ctypes.c_uint8(0) for _ in range(3)]
        check(self.lib.RF_15693_GetSystemInfor(uid, *(ctypes.byref(v) for v in values)),
              "RF_15693_GetSystemInfor")
        return SystemInfo(*(v.value for v in values))

    def lock_afi(self, uid):
        """Not offered by the library: always raises LumarcError with status 1."""
        check(self.lib.RF_15693_LockAFI(_uid(uid)), "RF_15693_LockAFI")

    def lock_dsfid(self, uid):
        """Not offered by the library: always raises LumarcError with status 1."""
        check(self.lib.RF_15693_LockDSFID(_uid(uid)), "RF_15693_LockDSFID")
