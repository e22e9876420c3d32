// A pcsc-lite driver that does nothing: one slot, a card always there, 90 00 to every APDU at
// once. The baseline of the PC/SC benchmark: what pcscd and its socket cost on their own.
extern "C" {
#include <PCSC/ifdhandler.h>
}

#include <cstring>

// C linkage keeps the names unmangled and default visibility keeps them exported, so pcscd can
// look each function up by name after loading the library.
#define NULL_IFD_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
// Handed out by both the capability query and power-up, so pcscd gets the same ATR whichever way
// it asks.
const UCHAR kAtr[] = {0x3B, 0x80, 0x80, 0x01, 0x01};
}

NULL_IFD_EXPORT RESPONSECODE IFDHCreateChannelByName(DWORD, LPSTR) {
    return IFD_SUCCESS;
}
NULL_IFD_EXPORT RESPONSECODE IFDHCreateChannel(DWORD, DWORD) {
    return IFD_SUCCESS;
}
NULL_IFD_EXPORT RESPONSECODE IFDHCloseChannel(DWORD) {
    return IFD_SUCCESS;
}
// On entry length is the room in value, on return the bytes written. A buffer too small for the
// ATR ends in the same tag error as an unknown tag, with nothing written.
NULL_IFD_EXPORT RESPONSECODE IFDHGetCapabilities(DWORD, DWORD tag, PDWORD length, PUCHAR value) {
    if (tag == TAG_IFD_ATR && *length >= sizeof kAtr) {
        std::memcpy(value, kAtr, sizeof kAtr);
        *length = sizeof kAtr;
        return IFD_SUCCESS;
    }
    if ((tag == TAG_IFD_SLOTS_NUMBER || tag == TAG_IFD_SIMULTANEOUS_ACCESS) && *length >= 1) {
        value[0] = 1;
        *length = 1;
        return IFD_SUCCESS;
    }
    return IFD_ERROR_TAG;
}
NULL_IFD_EXPORT RESPONSECODE IFDHSetCapabilities(DWORD, DWORD, DWORD, PUCHAR) {
    return IFD_NOT_SUPPORTED;
}
NULL_IFD_EXPORT RESPONSECODE IFDHSetProtocolParameters(DWORD, DWORD, UCHAR, UCHAR, UCHAR, UCHAR) {
    return IFD_SUCCESS;
}
// Length is cleared first, so a power-down reports no ATR; any other action copies the same five
// bytes.
NULL_IFD_EXPORT RESPONSECODE IFDHPowerICC(DWORD, DWORD action, PUCHAR atr, PDWORD length) {
    *length = 0;
    if (action != IFD_POWER_DOWN) {
        std::memcpy(atr, kAtr, sizeof kAtr);
        *length = sizeof kAtr;
    }
    return IFD_SUCCESS;
}
NULL_IFD_EXPORT RESPONSECODE IFDHTransmitToICC(DWORD, SCARD_IO_HEADER, PUCHAR, DWORD, PUCHAR rx,
                                               PDWORD rxLength, PSCARD_IO_HEADER) {
    // The status word is the whole answer, so room for two bytes is enough; the APDU itself is not
    // read.
    if (*rxLength < 2)
        return IFD_COMMUNICATION_ERROR;
    rx[0] = 0x90;
    rx[1] = 0x00;
    *rxLength = 2;
    return IFD_SUCCESS;
}
NULL_IFD_EXPORT RESPONSECODE IFDHControl(DWORD, DWORD, PUCHAR, DWORD, PUCHAR, DWORD,
                                         LPDWORD returned) {
    *returned = 0;
    return IFD_ERROR_NOT_SUPPORTED;
}
NULL_IFD_EXPORT RESPONSECODE IFDHICCPresence(DWORD) {
    return IFD_ICC_PRESENT;
}
