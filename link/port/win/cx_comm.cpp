// Serial ports on Windows: the communications API, exclusive open, millisecond time-outs.
#include "../cx_comm.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <string>

#include "win_error.h"

namespace lumarc {
namespace {

using win_port::ErrnoOf;

BYTE ParityOf(Parity parity) {
    switch (parity) {
        case Parity::None:
            return NOPARITY;
        case Parity::Even:
            return EVENPARITY;
        case Parity::Odd:
            return ODDPARITY;
        case Parity::Mark:
            return MARKPARITY;
        case Parity::Space:
            return SPACEPARITY;
    }
    return NOPARITY;
}

BYTE StopBitsOf(StopBits stop) {
    switch (stop) {
        case StopBits::One:
            return ONESTOPBIT;
        case StopBits::OneAndHalf:
            return ONE5STOPBITS;
        case StopBits::Two:
            return TWOSTOPBITS;
    }
    return ONESTOPBIT;
}

// "COM12" needs the device namespace prefix (only COM1 to COM9 work without it); a name that
// already carries a prefix is used as given.
std::string DevicePath(const std::string& name) {
    if (name.rfind("\\\\", 0) == 0) {
        return name;
    }
    return "\\\\.\\" + name;
}

// The name of the object that marks `name` as held: one per port, whichever way it is spelt
// ("com5", "\\\\.\\COM5").
std::string LockName(const std::string& name) {
    std::string port = name.rfind("\\\\.\\", 0) == 0 ? name.substr(4) : name;
    for (char& c : port) {
        c = c == '\\' ? '/' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return "Local\\lumarc-serial-lock-" + port;
}

// Whole milliseconds from now until `deadline`, rounded up so a wait never ends early; at least
// 1, since 0 would mean "no wait at all" to ReadFile.
DWORD MillisecondsUntil(CxBasePort::Clock::time_point deadline) {
    const auto left = deadline - CxBasePort::Clock::now();
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return static_cast<DWORD>(std::clamp<long long>(ms, 1, MAXDWORD - 1));
}

}  // namespace

struct CxComm::Native {
    HANDLE handle = INVALID_HANDLE_VALUE;
    // The lock that keeps a second port object off the device (see Open).
    HANDLE lock = nullptr;
    // The time-outs last handed to the driver, so an unchanged setting costs no call.
    COMMTIMEOUTS applied{};
    bool appliedValid = false;

    bool Apply(DWORD interval, DWORD constant, DWORD writeMs) {
        if (appliedValid && applied.ReadIntervalTimeout == interval &&
            applied.ReadTotalTimeoutConstant == constant &&
            applied.WriteTotalTimeoutConstant == writeMs) {
            return true;
        }
        COMMTIMEOUTS t{};
        t.ReadIntervalTimeout = interval;
        t.ReadTotalTimeoutConstant = constant;
        t.WriteTotalTimeoutConstant = writeMs;
        appliedValid = ::SetCommTimeouts(handle, &t) != 0;
        applied = t;
        return appliedValid;
    }
    DWORD WriteMs() const { return appliedValid ? applied.WriteTotalTimeoutConstant : 0; }

    // Bytes received and not yet read; 0 when the driver cannot say.
    DWORD Queued() {
        DWORD errors = 0;
        COMSTAT status{};
        return ::ClearCommError(handle, &errors, &status) ? status.cbInQue : 0;
    }

    // Waits up to `waitMs` for input, then takes what has arrived, at most `capacity` bytes:
    // the poll() and read() of this backend. The wait is a one-byte read with a total time-out
    // (the form every driver, and wine, honours exactly; the "return on the first byte" form
    // MAXDWORD / MAXDWORD / constant is not honoured by wine); the bytes the driver then holds
    // are read at once, a read of no more than is there needing no other setting. False when
    // the device failed.
    bool ReadSome(uint8_t* buffer, DWORD capacity, DWORD waitMs, DWORD& got) {
        got = 0;
        DWORD first = 0;
        if (!Apply(0, waitMs, WriteMs()) || !::ReadFile(handle, buffer, 1, &first, nullptr)) {
            return false;
        }
        got = first;
        if (first == 0 || capacity == 1) {
            return true;
        }
        const DWORD rest = std::min(Queued(), capacity - 1);
        if (rest == 0) {
            return true;
        }
        DWORD more = 0;
        const bool ok = ::ReadFile(handle, buffer + 1, rest, &more, nullptr) != 0;
        got += more;
        return ok;
    }
};

CxComm::CxComm() : native_(std::make_unique<Native>()) {}

CxComm::~CxComm() {
    Close();
}

bool CxComm::IsOpen() const {
    return native_->handle != INVALID_HANDLE_VALUE;
}

bool CxComm::Open() {
    Close();
    // COM port drivers refuse a second open, but not every one (wine's does not): a named
    // object of this session marks the port held as well. It lives while a handle to it is
    // open, crash included.
    HANDLE lock = ::CreateMutexA(nullptr, FALSE, LockName(name_).c_str());
    if (lock == nullptr || ::GetLastError() == ERROR_ALREADY_EXISTS) {
        openError_ = lock == nullptr ? ErrnoOf(::GetLastError()) : EBUSY;
        if (lock != nullptr) {
            ::CloseHandle(lock);
        }
        return false;
    }
    // No sharing: a second open, in this program or another, is refused while we hold it.
    HANDLE handle = ::CreateFileA(DevicePath(name_).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        openError_ = ErrnoOf(::GetLastError());
        ::CloseHandle(lock);
        return false;
    }
    DCB probe{};
    probe.DCBlength = sizeof probe;
    if (!::GetCommState(handle, &probe)) {  // not a serial device at all
        openError_ = ENOTTY;
        ::CloseHandle(handle);
        ::CloseHandle(lock);
        return false;
    }
    std::lock_guard guard(lock_);
    native_->handle = handle;
    native_->lock = lock;
    native_->appliedValid = false;
    fault_ = IoFault::None;
    openError_ = 0;
    unclean_ = false;
    return true;
}

bool CxComm::ApplyMode(const SerialMode& mode) {
    if (!IsOpen()) {
        return false;
    }
    openError_ = EINVAL;  // until the setting is known to hold
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!::GetCommState(native_->handle, &dcb)) {
        return false;
    }
    // Raw: binary, no flow control of either kind, no character substitution, errors do not
    // stop the port.
    dcb.BaudRate = mode.baud;
    dcb.ByteSize = mode.dataBits;
    dcb.Parity = ParityOf(mode.parity);
    dcb.StopBits = StopBitsOf(mode.stopBits);
    dcb.fBinary = TRUE;
    dcb.fParity = mode.parity != Parity::None;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fAbortOnError = FALSE;
    if (!::SetCommState(native_->handle, &dcb)) {
        return false;
    }
    mode_ = mode;
    DCB applied{};
    applied.DCBlength = sizeof applied;
    if (!::GetCommState(native_->handle, &applied) || applied.ByteSize != dcb.ByteSize ||
        applied.Parity != dcb.Parity || applied.StopBits != dcb.StopBits) {
        return false;
    }
    openError_ = 0;
    return true;
}

bool CxComm::Purge() {
    if (!IsOpen()) {
        return false;
    }
    return ::PurgeComm(native_->handle,
                       PURGE_RXABORT | PURGE_RXCLEAR | PURGE_TXABORT | PURGE_TXCLEAR) != 0;
}

int32_t CxComm::Write(const uint8_t* buffer, int32_t count) {
    std::lock_guard guard(lock_);
    fault_ = IoFault::None;
    if (native_->handle == INVALID_HANDLE_VALUE || count <= 0 || buffer == nullptr) {
        return 0;
    }
    const auto bound = (WireTimeUs(count) + 999) / 1000 + kWriteMarginMs;
    const DWORD writeMs = static_cast<DWORD>(std::min<uint64_t>(bound, MAXDWORD - 1));
    const DWORD readInterval = native_->appliedValid ? native_->applied.ReadIntervalTimeout : 0;
    const DWORD readMs = native_->appliedValid ? native_->applied.ReadTotalTimeoutConstant : 0;
    if (!native_->Apply(readInterval, readMs, writeMs)) {
        fault_ = IoFault::Gone;
        return 0;
    }
    DWORD written = 0;
    if (!::WriteFile(native_->handle, buffer, static_cast<DWORD>(count), &written, nullptr)) {
        fault_ = IoFault::Gone;  // the device went away: nothing will ever go out again
        return static_cast<int32_t>(written);
    }
    if (written < static_cast<DWORD>(count)) {
        fault_ = IoFault::TimedOut;  // the output stayed stalled past its wire time
    }
    return static_cast<int32_t>(written);
}

int32_t CxComm::Read(uint8_t* buffer, int32_t count) {
    std::lock_guard guard(lock_);
    if (native_->handle == INVALID_HANDLE_VALUE || count <= 0 || buffer == nullptr) {
        return 0;
    }
    const auto start = Clock::now();
    auto lastByte = start;
    int32_t got = 0;
    while (got < count) {
        const auto deadline = ReadDeadline(start, lastByte, got);
        if (Clock::now() >= deadline) {
            fault_ = IoFault::TimedOut;  // time-out or gap: return what arrived
            break;
        }
        const DWORD waitMs =
            deadline == Clock::time_point::max() ? MAXDWORD - 1 : MillisecondsUntil(deadline);
        DWORD n = 0;
        if (!native_->ReadSome(buffer + got, static_cast<DWORD>(count - got), waitMs, n)) {
            fault_ = IoFault::Gone;  // the device went away
            break;
        }
        if (n > 0) {
            got += static_cast<int32_t>(n);
            lastByte = Clock::now();
        }
        // Nothing: the wait ran out; the loop checks the deadline against the clock.
    }
    return got;
}

int32_t CxComm::ReadAvailable(uint8_t* buffer, int32_t capacity, Clock::time_point deadline) {
    std::lock_guard guard(lock_);
    fault_ = IoFault::None;
    if (native_->handle == INVALID_HANDLE_VALUE) {
        fault_ = IoFault::Gone;
        return 0;
    }
    if (capacity <= 0 || buffer == nullptr) {
        return 0;
    }
    while (true) {
        if (Clock::now() >= deadline) {
            fault_ = IoFault::TimedOut;
            return 0;
        }
        const DWORD waitMs =
            deadline == Clock::time_point::max() ? MAXDWORD - 1 : MillisecondsUntil(deadline);
        DWORD n = 0;
        if (!native_->ReadSome(buffer, static_cast<DWORD>(capacity), waitMs, n)) {
            fault_ = IoFault::Gone;
            return 0;
        }
        if (n > 0) {
            return static_cast<int32_t>(n);
        }
    }
}

bool CxComm::InputPending() {
    std::lock_guard guard(lock_);
    if (native_->handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD errors = 0;
    COMSTAT status{};
    // A port that cannot say counts as pending: the exchange then purges and finds out itself.
    if (!::ClearCommError(native_->handle, &errors, &status)) {
        return true;
    }
    return status.cbInQue > 0;
}

void CxComm::Close() {
    std::lock_guard guard(lock_);
    if (native_->handle == INVALID_HANDLE_VALUE) {
        return;
    }
    ::PurgeComm(native_->handle, PURGE_RXABORT | PURGE_RXCLEAR | PURGE_TXABORT | PURGE_TXCLEAR);
    ::CloseHandle(native_->handle);
    native_->handle = INVALID_HANDLE_VALUE;
    native_->appliedValid = false;
    if (native_->lock != nullptr) {
        ::CloseHandle(native_->lock);
        native_->lock = nullptr;
    }
}

}  // namespace lumarc
