#!/usr/bin/env python3
"""Checks that liblumarc.so exports exactly the 46 RF_ names, the lumarc_ extras of
lumarc_trace.h and lumarc_device.h, and nothing else of ours."""
import ctypes
import pathlib
import re
import subprocess
import sys

INCLUDE = pathlib.Path(__file__).resolve().parents[2] / "link" / "include"

EXPECTED = {
    # device list and connection
    "RF_RefreshDev", "RF_GetDevCount", "RF_GetDevPath", "RF_GetDevName", "RF_GetDevType",
    "RF_ConnectDev", "RF_DisconnectDev", "RF_Data_Transcive",
    # reader control
    "RF_DevInfo", "RF_DevGetPara", "RF_DevSetPara", "RF_DevBeepLed",
    # ISO14443A, Ultralight, MIFARE One
    "RF_14443A_Find", "RF_14443A_Halt", "RF_UL_ReadPage", "RF_UL_WritPage", "RF_M1_AuthSector",
    "RF_M1_ReadBlock", "RF_M1_WriteBlock", "RF_M1_ValueInit", "RF_M1_ValueRead",
    "RF_M1_ValueIncrement", "RF_M1_ValueDecrement", "RF_M1_ValueBackup",
    # ISO14443-4, SAM, identity card
    "RF_14443_RST", "RF_14443_COS", "RF_SAM1_RST", "RF_SAM1_COS", "RF_SAM2_RST", "RF_SAM2_COS",
    "RF_IDCard_ReadSN", "RF_IDCard_ReadInfo", "RF_IDCard_ReadFinger",
    # ISO15693
    "RF_15693_Inventory", "RF_15693_StayQuiet", "RF_15693_Select", "RF_15693_ResetToReady",
    "RF_15693_ReadBlock", "RF_15693_WriteBlock", "RF_15693_GetBlockStatus", "RF_15693_LockBlock",
    "RF_15693_WriteAFI", "RF_15693_WriteDSFID", "RF_15693_GetSystemInfor", "RF_15693_LockAFI",
    "RF_15693_LockDSFID",
}

# Beside the RF_ set, with their own prefix: exactly the functions their headers declare.
EXTRA_HEADERS = ("lumarc_trace.h", "lumarc_device.h")


def declared_extras():
    names = set()
    for header in EXTRA_HEADERS:
        text = (INCLUDE / header).read_text()
        names |= set(re.findall(r"LUMARC_API\b[^;(]*?\b(lumarc_\w+)\s*\(", text))
    return names


EXTRA = declared_extras()

# Defined symbols a linker adds to any shared object.
LINKER = {"_init", "_fini", "__bss_start", "_edata", "_end"}
# Our C++ code lives in namespaces lumarc and cards and classes named Cx...; libstdc++ keeps
# namespace std visible, so library templates instantiated for plain types may show up as weak
# symbols: those are not ours unless they carry one of our types.
OURS = re.compile(r"\blumarc::|\bcards::|\bCx[A-Z]")


def main() -> int:
    library = sys.argv[1]
    failures = []
    if len(EXPECTED) != 46:
        failures.append(f"expected list holds {len(EXPECTED)} names, not 46")

    for name in ("lumarc_set_trace", "lumarc_status_text", "lumarc_open", "lumarc_close"):
        if name not in EXTRA:
            failures.append(f"the headers no longer declare {name}")

    listing = subprocess.run(["nm", "-D", "--defined-only", library], check=True,
                             capture_output=True, text=True).stdout
    mangled = [line.split()[-1] for line in listing.splitlines() if line.strip()]
    demangled = subprocess.run(["c++filt"], input="\n".join(mangled), check=True,
                               capture_output=True, text=True).stdout.splitlines()
    exported = set()
    for raw, name in zip(mangled, demangled):
        raw = raw.split("@")[0]
        if raw.startswith("RF_") or raw in EXTRA:
            exported.add(raw)
        elif (not raw.startswith("_Z") and raw not in LINKER) or OURS.search(name):
            failures.append(f"exported symbol of ours that is neither RF_ nor a listed extra: {name}")
    expected = EXPECTED | EXTRA
    for name in sorted(expected - exported):
        failures.append(f"missing export: {name}")
    for name in sorted(exported - expected):
        failures.append(f"unexpected export: {name}")

    # The names must resolve through the dynamic loader too, the two lock names to one entry.
    lib = ctypes.CDLL(library)
    for name in sorted(expected):
        try:
            getattr(lib, name)
        except AttributeError:
            failures.append(f"dlsym cannot find {name}")
    address = lambda n: ctypes.cast(getattr(lib, n), ctypes.c_void_p).value
    if address("RF_15693_LockAFI") != address("RF_15693_LockDSFID"):
        failures.append("RF_15693_LockAFI and RF_15693_LockDSFID are not one entry")

    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
