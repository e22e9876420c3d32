// Serial ports on Linux: termios in raw mode, exclusive open, poll() time-outs.
#include "../cx_comm.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "wait.h"

namespace lumarc {
namespace {

using linux_port::After;
using linux_port::WaitFor;
using linux_port::WaitResult;

bool SpeedOf(uint32_t baud, speed_t& speed) {
    struct Entry {
        uint32_t baud;
        speed_t speed;
    };
    static constexpr Entry kSpeeds[] = {
        {50, B50},           {75, B75},           {110, B110},         {134, B134},
        {150, B150},         {200, B200},         {300, B300},         {600, B600},
        {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
        {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
        {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
        {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
        {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
        {3500000, B3500000}, {4000000, B4000000},
    };
    for (const auto& e : kSpeeds) {
        if (e.baud == baud) {
            speed = e.speed;
            return true;
        }
    }
    return false;
}

tcflag_t SizeFlag(uint8_t dataBits) {
    switch (dataBits) {
        case 5:
            return CS5;
        case 6:
            return CS6;
        case 7:
            return CS7;
        default:
            return CS8;
    }
}

tcflag_t ParityFlags(Parity parity) {
    switch (parity) {
        case Parity::None:
            return 0;
        case Parity::Even:
            return PARENB;
        case Parity::Odd:
            return PARENB | PARODD;
        case Parity::Mark:
            return PARENB | PARODD | CMSPAR;
        case Parity::Space:
            return PARENB | CMSPAR;
    }
    return 0;
}

}  // namespace

struct CxComm::Native {
    int fd = -1;
};

CxComm::CxComm() : native_(std::make_unique<Native>()) {}

CxComm::~CxComm() {
    Close();
}

bool CxComm::IsOpen() const {
    return native_->fd >= 0;
}

bool CxComm::Open() {
    Close();
    int fd = ::open(name_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        openError_ = errno;
        return false;
    }
    // flock holds against root as well, which TIOCEXCL does not.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        openError_ = errno == EWOULDBLOCK ? EBUSY : errno;
        ::close(fd);
        return false;
    }
    termios probe{};
    if (::tcgetattr(fd, &probe) != 0) {  // not a terminal at all
        openError_ = ENOTTY;
        ::close(fd);
        return false;
    }
    // Optional: a device that refuses it is still usable, the flock keeps us exclusive.
    (void)::ioctl(fd, TIOCEXCL);
    std::lock_guard guard(lock_);
    native_->fd = fd;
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
    speed_t speed{};
    if (!SpeedOf(mode.baud, speed)) {
        return false;
    }
    termios tio{};
    if (::tcgetattr(native_->fd, &tio) != 0) {
        return false;
    }
    ::cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB);
    tio.c_cflag |= SizeFlag(mode.dataBits) | ParityFlags(mode.parity);
    // termios has no 1.5 stop bits; a UART sends 1.5 for CSTOPB with 5 data bits.
    if (mode.stopBits != StopBits::One) {
        tio.c_cflag |= CSTOPB;
    }
    if (mode.parity != Parity::None) {
        tio.c_iflag |= INPCK;
    } else {
        tio.c_iflag &= ~INPCK;
    }
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (::cfsetispeed(&tio, speed) != 0 || ::cfsetospeed(&tio, speed) != 0) {
        return false;
    }
    if (::tcsetattr(native_->fd, TCSANOW, &tio) != 0) {
        return false;
    }
    mode_ = mode;
    // tcsetattr succeeds when any part was taken: check that the framing really holds.
    termios applied{};
    if (::tcgetattr(native_->fd, &applied) != 0) {
        return false;
    }
    const tcflag_t framing = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB;
    if ((applied.c_cflag & framing) != (tio.c_cflag & framing)) {
        return false;
    }
    openError_ = 0;
    return true;
}

bool CxComm::Purge() {
    if (!IsOpen()) {
        return false;
    }
    return ::tcflush(native_->fd, TCIOFLUSH) == 0;
}

int32_t CxComm::Write(const uint8_t* buffer, int32_t count) {
    std::lock_guard guard(lock_);
    fault_ = IoFault::None;
    if (native_->fd < 0 || count <= 0 || buffer == nullptr) {
        return 0;
    }
    const auto deadline = Clock::now() + std::chrono::microseconds(WireTimeUs(count)) +
                          std::chrono::milliseconds(kWriteMarginMs);
    int32_t done = 0;
    while (done < count) {
        ssize_t n = ::write(native_->fd, buffer + done, static_cast<size_t>(count - done));
        if (n > 0) {
            done += static_cast<int32_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && errno != EAGAIN) {
            fault_ = IoFault::Gone;  // EIO, ENODEV, EPIPE: nothing will ever go out again
            break;
        }
        const WaitResult wait = WaitFor(native_->fd, deadline, true);
        if (wait != WaitResult::Ready) {
            fault_ = wait == WaitResult::Gone ? IoFault::Gone : IoFault::TimedOut;
            break;
        }
    }
    return done;
}

int32_t CxComm::Read(uint8_t* buffer, int32_t count) {
    std::lock_guard guard(lock_);
    if (native_->fd < 0 || count <= 0 || buffer == nullptr) {
        return 0;
    }
    const auto start = Clock::now();
    auto lastByte = start;
    int32_t got = 0;
    while (got < count) {
        const WaitResult wait = WaitFor(native_->fd, ReadDeadline(start, lastByte, got));
        if (wait != WaitResult::Ready) {
            // time-out, gap, or the peer went away: return what arrived
            fault_ = wait == WaitResult::Gone ? IoFault::Gone : IoFault::TimedOut;
            break;
        }
        ssize_t n = ::read(native_->fd, buffer + got, static_cast<size_t>(count - got));
        if (n > 0) {
            got += static_cast<int32_t>(n);
            lastByte = Clock::now();
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
            fault_ = IoFault::Gone;  // end of file or EIO: the other side hung up
            break;
        }
    }
    return got;
}

int32_t CxComm::ReadAvailable(uint8_t* buffer, int32_t capacity, Clock::time_point deadline) {
    std::lock_guard guard(lock_);
    fault_ = IoFault::None;
    if (native_->fd < 0) {
        fault_ = IoFault::Gone;
        return 0;
    }
    if (capacity <= 0 || buffer == nullptr) {
        return 0;
    }
    while (true) {
        const WaitResult wait = WaitFor(native_->fd, deadline);
        if (wait != WaitResult::Ready) {
            fault_ = wait == WaitResult::Gone ? IoFault::Gone : IoFault::TimedOut;
            return 0;
        }
        ssize_t n = ::read(native_->fd, buffer, static_cast<size_t>(capacity));
        if (n > 0) {
            return static_cast<int32_t>(n);
        }
        if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
            fault_ = IoFault::Gone;  // end of file or EIO: the other side hung up
            return 0;
        }
    }
}

bool CxComm::InputPending() {
    std::lock_guard guard(lock_);
    if (native_->fd < 0) {
        return false;
    }
    // A poll, not a count of waiting bytes (FIONREAD): the count misses bytes the kernel has
    // taken in but not yet handed to the line's queue, while the tty's poll waits for that
    // hand-over. A stale reply must never pass for the next one. A hang-up counts too: the
    // exchange then purges and finds out on its own.
    pollfd p{native_->fd, POLLIN, 0};
    return ::poll(&p, 1, 0) != 0;
}

void CxComm::Close() {
    std::lock_guard guard(lock_);
    if (native_->fd < 0) {
        return;
    }
    ::tcflush(native_->fd, TCIOFLUSH);
    (void)::ioctl(native_->fd, TIOCNXCL);
    ::close(native_->fd);
    native_->fd = -1;
}

}  // namespace lumarc
