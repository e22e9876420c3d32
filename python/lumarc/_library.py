"""Loads liblumarc.so and declares every export (the RF_ set, the handle API of lumarc_device.h,
the trace hook) with its argument and result types."""

import ctypes
import os
import threading
from ctypes import CFUNCTYPE, POINTER, c_char_p, c_int32, c_uint8, c_uint32, c_void_p

# Caller buffer sizes and request bounds, as lumarc.h defines them.
DEV_INFO_SIZE = 256
DEV_PARA_SIZE = 256
DEV_SET_PARA_MAX = 31
UL_READ_MAX = 64
UL_WRITE_MAX_PAGES = 16
M1_BLOCK_SIZE = 16
RESET_RESPONSE_SIZE = 64
APDU_BUFFER_SIZE = 512
IDCARD_SN_SIZE = 8
IDCARD_TEXT_SIZE = 256
IDCARD_PHOTO_SIZE = 1024
IDCARD_FINGERPRINT_SIZE = 1024
ISO15693_UID_SIZE = 8
ISO15693_READ_BUFFER_SIZE = 1024
ISO15693_STATUS_BUFFER_SIZE = 256
ISO15693_WRITE_MAX_N = 124
TRANSCEIVE_REPLY_SIZE = 2560  # RF_Data_Transcive: "reply must hold 2560 bytes"

DEV_SERIAL = 1
DEV_HID = 2
PROTOCOL_QM318 = 1
PROTOCOL_ID_READER = 2


class TypeACardInfo(ctypes.Structure):
    """The 16-byte result record of RF_14443A_Find."""

    _fields_ = [("uid", c_uint8 * 12), ("uidLength", c_uint8), ("atqa", c_uint8 * 2),
                ("sak", c_uint8)]


_u8p = POINTER(c_uint8)
_i32p = POINTER(c_int32)
_u32 = c_uint32

# name: (result type, argument types), in the order of lumarc.h.
EXPORTS = {
    "RF_RefreshDev": (_u32, []),
    "RF_GetDevCount": (_u32, []),
    "RF_GetDevPath": (c_char_p, [_u32]),
    "RF_GetDevName": (c_char_p, [_u32]),
    "RF_GetDevType": (c_uint8, [_u32]),
    "RF_ConnectDev": (_u32, [_u32, c_char_p, c_int32]),
    "RF_DisconnectDev": (_u32, []),
    "RF_Data_Transcive": (_u32, [_u8p, c_int32, _u8p, _i32p]),
    "RF_DevInfo": (_u32, [_u8p, _i32p]),
    "RF_DevGetPara": (_u32, [_u8p, _i32p]),
    "RF_DevSetPara": (_u32, [_u8p, _i32p]),
    "RF_DevBeepLed": (_u32, [_u32, _u32]),
    "RF_14443A_Find": (_u32, [_u32, POINTER(TypeACardInfo)]),
    "RF_14443A_Halt": (_u32, []),
    "RF_UL_ReadPage": (_u32, [_u32, _u32, _u8p]),
    "RF_UL_WritPage": (_u32, [_u32, _u32, _u8p]),
    "RF_M1_AuthSector": (_u32, [_u32, _u32, _u32, _u8p]),
    "RF_M1_ReadBlock": (_u32, [_u32, _u8p, _u32]),
    "RF_M1_WriteBlock": (_u32, [_u32, _u8p, _u32]),
    "RF_M1_ValueInit": (_u32, [_u32, c_int32]),
    "RF_M1_ValueRead": (_u32, [_u32, _i32p]),
    "RF_M1_ValueIncrement": (_u32, [_u32, c_int32]),
    "RF_M1_ValueDecrement": (_u32, [_u32, c_int32]),
    "RF_M1_ValueBackup": (_u32, [_u32, _u32]),
    "RF_14443_RST": (_u32, [_u32, _u8p, _u8p]),
    "RF_14443_COS": (_u32, [_u8p, _i32p]),
    "RF_SAM1_RST": (_u32, [_u32, _u32, _u8p, _u8p]),
    "RF_SAM2_RST": (_u32, [_u32, _u32, _u8p, _u8p]),
    "RF_SAM1_COS": (_u32, [_u8p, _i32p]),
    "RF_SAM2_COS": (_u32, [_u8p, _i32p]),
    "RF_IDCard_ReadSN": (_u32, [_u8p]),
    "RF_IDCard_ReadInfo": (_u32, [_u8p, _u8p, _i32p]),
    "RF_IDCard_ReadFinger": (_u32, [_u8p, _u8p, _i32p, _u8p, _i32p]),
    "RF_15693_Inventory": (_u32, [_u32, _u8p, _u8p]),
    "RF_15693_StayQuiet": (_u32, [_u8p]),
    "RF_15693_Select": (_u32, [_u8p]),
    "RF_15693_ResetToReady": (_u32, [_u8p]),
    "RF_15693_ReadBlock": (_u32, [_u32, _u32, _u8p, _u8p, _i32p]),
    "RF_15693_WriteBlock": (_u32, [_u32, c_int32, _u8p, _u8p]),
    "RF_15693_GetBlockStatus": (_u32, [_u32, _u32, _u8p, _u8p]),
    "RF_15693_LockBlock": (_u32, [_u32, _u8p]),
    "RF_15693_WriteAFI": (_u32, [_u8p, _u32]),
    "RF_15693_WriteDSFID": (_u32, [_u8p, _u32]),
    "RF_15693_GetSystemInfor": (_u32, [_u8p, _u8p, _u8p, _u8p]),
    "RF_15693_LockAFI": (_u32, [_u8p]),
    "RF_15693_LockDSFID": (_u32, [_u8p]),
}


# lumarc_trace.h: one text line per frame or connection event, to a callback on the calling
# thread.
TRACE_FN = CFUNCTYPE(None, c_char_p, c_void_p)

# lumarc_device.h: a handle (lumarc_device*, opaque) per open reader. Every operation takes the
# handle first, then the arguments of the RF_ export it runs.
_dev = c_void_p
DEVICE_EXPORTS = {
    "lumarc_device_new": (_dev, []),
    "lumarc_device_free": (None, [_dev]),
    "lumarc_open": (_u32, [_dev, c_char_p, c_char_p, c_int32]),
    "lumarc_open_index": (_u32, [_dev, _u32, c_char_p, c_int32]),
    "lumarc_close": (_u32, [_dev]),
    "lumarc_last_error": (c_char_p, [_dev]),
    "lumarc_set_device_trace": (None, [_dev, TRACE_FN, c_void_p]),
    "lumarc_transceive": (_u32, [_dev, _u8p, c_int32, _u8p, _i32p]),
    "lumarc_dev_info": (_u32, [_dev, _u8p, _i32p]),
    "lumarc_dev_get_para": (_u32, [_dev, _u8p, _i32p]),
    "lumarc_dev_set_para": (_u32, [_dev, _u8p, _i32p]),
    "lumarc_dev_beep_led": (_u32, [_dev, _u32, _u32]),
    "lumarc_14443a_find": (_u32, [_dev, _u32, POINTER(TypeACardInfo)]),
    "lumarc_14443a_halt": (_u32, [_dev]),
    "lumarc_ul_read_page": (_u32, [_dev, _u32, _u32, _u8p]),
    "lumarc_ul_write_page": (_u32, [_dev, _u32, _u32, _u8p]),
    "lumarc_m1_auth_sector": (_u32, [_dev, _u32, _u32, _u32, _u8p]),
    "lumarc_m1_read_block": (_u32, [_dev, _u32, _u8p, _u32]),
    "lumarc_m1_write_block": (_u32, [_dev, _u32, _u8p, _u32]),
    "lumarc_m1_value_init": (_u32, [_dev, _u32, c_int32]),
    "lumarc_m1_value_read": (_u32, [_dev, _u32, _i32p]),
    "lumarc_m1_value_increment": (_u32, [_dev, _u32, c_int32]),
    "lumarc_m1_value_decrement": (_u32, [_dev, _u32, c_int32]),
    "lumarc_m1_value_backup": (_u32, [_dev, _u32, _u32]),
    "lumarc_14443_rst": (_u32, [_dev, _u32, _u8p, _u8p]),
    "lumarc_14443_cos": (_u32, [_dev, _u8p, _i32p]),
    "lumarc_sam1_rst": (_u32, [_dev, _u32, _u32, _u8p, _u8p]),
    "lumarc_sam1_cos": (_u32, [_dev, _u8p, _i32p]),
    "lumarc_sam2_rst": (_u32, [_dev, _u32, _u32, _u8p, _u8p]),
    "lumarc_sam2_cos": (_u32, [_dev, _u8p, _i32p]),
    "lumarc_idcard_read_sn": (_u32, [_dev, _u8p]),
    "lumarc_idcard_read_info": (_u32, [_dev, _u8p, _u8p, _i32p]),
    "lumarc_idcard_read_finger": (_u32, [_dev, _u8p, _u8p, _i32p, _u8p, _i32p]),
    "lumarc_15693_inventory": (_u32, [_dev, _u32, _u8p, _u8p]),
    "lumarc_15693_stay_quiet": (_u32, [_dev, _u8p]),
    "lumarc_15693_select": (_u32, [_dev, _u8p]),
    "lumarc_15693_reset_to_ready": (_u32, [_dev, _u8p]),
    "lumarc_15693_read_block": (_u32, [_dev, _u32, _u32, _u8p, _u8p, _i32p]),
    "lumarc_15693_write_block": (_u32, [_dev, _u32, c_int32, _u8p, _u8p]),
    "lumarc_15693_get_block_status": (_u32, [_dev, _u32, _u32, _u8p, _u8p]),
    "lumarc_15693_lock_block": (_u32, [_dev, _u32, _u8p]),
    "lumarc_15693_write_afi": (_u32, [_dev, _u8p, _u32]),
    "lumarc_15693_write_dsfid": (_u32, [_dev, _u8p, _u32]),
    "lumarc_15693_get_system_info": (_u32, [_dev, _u8p, _u8p, _u8p, _u8p]),
    "lumarc_version": (c_char_p, []),
    "lumarc_status_text": (c_char_p, [_u32]),
    "lumarc_status_name": (c_char_p, [_u32]),
    "lumarc_status_meaning": (c_char_p, [_u32]),
    "lumarc_m1_is_trailer": (c_int32, [_u32]),
    "lumarc_m1_trailer_write_risk": (c_int32, [_u32, _u8p, c_char_p, _u32]),
}

# lumarc_m1_trailer_write_risk's answers.
TRAILER_SAFE = 0
TRAILER_SECTOR_BLOCKED = 1
TRAILER_FROZEN = 2
TRAILER_BLOCKS_LOST = 3
TRAILER_NOT_A_TRAILER = -1
TRAILER_TEXT_SIZE = 512

# lumarc_trace.h
TRACE_EXPORTS = {
    "lumarc_set_trace": (None, [TRACE_FN, c_void_p]),
    "lumarc_trace_describe": (c_int32, [c_char_p, c_char_p, _u32]),
}


def _candidates():
    """Where liblumarc is looked for: LUMARC_LIBRARY, the install this package came with, then
    the system's library search path."""
    explicit = os.environ.get("LUMARC_LIBRARY")
    if explicit:
        return [explicit]
    found = []
    try:
        from . import _installed  # written by `cmake --install`

        if _installed.LIBDIR:  # None: a system library folder, the loader's to search
            here = os.path.dirname(os.path.abspath(__file__))
            found.append(os.path.normpath(os.path.join(here, _installed.LIBDIR,
                                                       "liblumarc.so.1")))
    except ImportError:
        pass
    found.append("liblumarc.so.1")
    return found


def load(path=None):
    """Opens the library and declares its exports. Raises OSError when it cannot be found."""
    errors = []
    for candidate in [path] if path else _candidates():
        try:
            lib = ctypes.CDLL(candidate)
        except OSError as e:
            errors.append(str(e))
            continue
        try:
            for table in (EXPORTS, DEVICE_EXPORTS, TRACE_EXPORTS):
                for name, (restype, argtypes) in table.items():
                    function = getattr(lib, name)
                    function.restype = restype
                    function.argtypes = argtypes
        except AttributeError as e:
            # A library older than the handle API: a Reader would have nothing to call.
            errors.append(f"{candidate}: {e}")
            continue
        return lib
    raise OSError("no usable liblumarc found (set LUMARC_LIBRARY to its path): "
                  + "; ".join(errors))


_shared = None
_shared_lock = threading.Lock()


def shared():
    """The process's one loaded library, loaded on first use."""
    global _shared
    with _shared_lock:
        if _shared is None:
            _shared = load()
        return _shared
