// A COM port opened as the plain Win32 calls see it, for the test or benchmark playing the other
// end of a line: 115200 8N1, no flow control, each read or write bounded by `timeoutMs` in all.
#pragma once

#include <windows.h>

#include <string>

inline HANDLE OpenRawComPort(const std::string& name, DWORD timeoutMs) {
    HANDLE h = ::CreateFileA(("\\\\.\\" + name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                             OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return h;
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    ::GetCommState(h, &dcb);
    dcb.BaudRate = 115200;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.fOutxCtsFlow = dcb.fOutxDsrFlow = dcb.fOutX = dcb.fInX = FALSE;
    ::SetCommState(h, &dcb);
    COMMTIMEOUTS t{};
    t.ReadTotalTimeoutConstant = timeoutMs;
    t.WriteTotalTimeoutConstant = timeoutMs;
    ::SetCommTimeouts(h, &t);
    ::PurgeComm(h, PURGE_RXCLEAR | PURGE_TXCLEAR);
    return h;
}
