"""Python binding of liblumarc, the contactless card reader library (ctypes, no compiled code).

    import lumarc
    with lumarc.Simulator() as sim:
        sim.apply_environment()
        with lumarc.Reader(sim.serial_path) as reader:
            print(reader.info(), reader.find())

Each Reader owns a handle of the library, so several readers work at once, one per thread if
wanted. The library is found through LUMARC_LIBRARY, the install this package belongs to, or the
system's library path; lumarc-sim through LUMARC_SIM, the same install, or PATH.
`library()` gives the raw exports (the RF_ set and the lumarc_ handle API with their ctypes
types)."""

from ._library import (APDU_BUFFER_SIZE, DEV_HID, DEV_INFO_SIZE, DEV_PARA_SIZE,
                       DEV_SERIAL, DEV_SET_PARA_MAX, DEVICE_EXPORTS, EXPORTS,
                       IDCARD_FINGERPRINT_SIZE, IDCARD_PHOTO_SIZE, IDCARD_SN_SIZE,
                       IDCARD_TEXT_SIZE,
                       ISO15693_READ_BUFFER_SIZE, ISO15693_STATUS_BUFFER_SIZE,
                       ISO15693_UID_SIZE, ISO15693_WRITE_MAX_N, M1_BLOCK_SIZE,
                       PROTOCOL_ID_READER, PROTOCOL_QM318, RESET_RESPONSE_SIZE,
                       TRAILER_BLOCKS_LOST, TRAILER_FROZEN, TRAILER_SAFE,
                       TRAILER_SECTOR_BLOCKED, TRANSCEIVE_REPLY_SIZE, UL_READ_MAX,
                       UL_WRITE_MAX_PAGES, TypeACardInfo)
from .errors import LumarcError, status_meaning, status_name, status_text
from .reader import (Device, IdCardData, Reader, ReaderParameters, SystemInfo, TypeACard,
                     VicinityCard, describe_trace_line, is_trailer, library, refresh,
                     set_trace, trailer_write_risk,
                     version)
from .simulator import Simulator

__version__ = "1.1.4"
