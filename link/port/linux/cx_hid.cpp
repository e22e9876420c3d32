// HID readers on Linux: hidraw report ioctls, or a virtual device over a socket.
#include "../cx_hid.h"

#include <fcntl.h>
#include <linux/hidraw.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "virtual_hid.h"

// Kernel headers before 5.11 lack these.
#ifndef HIDIOCSOUTPUT
#define HIDIOCSOUTPUT(len) _IOC(_IOC_WRITE | _IOC_READ, 'H', 0x0B, len)
#endif
#ifndef HIDIOCGINPUT
#define HIDIOCGINPUT(len) _IOC(_IOC_WRITE | _IOC_READ, 'H', 0x0A, len)
#endif

namespace lumarc {

using linux_port::After;
using linux_port::AskVirtualHid;

CxHid::~CxHid() {
    Close();
}

bool CxHid::IsOpen() const {
    return fd_ >= 0;
}

bool CxHid::HungUp() {
    std::lock_guard guard(lock_);
    if (fd_ < 0) {
        return false;
    }
    pollfd p{fd_, POLLRDHUP, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLRDHUP | POLLERR | POLLNVAL)) != 0;
}

bool CxHid::Open(const std::string& path) {
    Close();
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        openError_ = errno;
        return false;
    }
    int fd = -1;
    int lockFd = -1;
    bool isVirtual = S_ISSOCK(st.st_mode);
    if (isVirtual) {
        lockFd = linux_port::LockVirtualHid(path);
        if (lockFd < 0) {
            openError_ = errno;
            return false;
        }
        fd = linux_port::ConnectVirtualHid(path);
        if (fd < 0) {
            openError_ = errno;
            ::close(lockFd);
            return false;
        }
    } else {
        fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) {
            openError_ = errno;
            return false;
        }
        // Two programs on one reader would take each other's input reports.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            openError_ = errno == EWOULDBLOCK ? EBUSY : errno;
            ::close(fd);
            return false;
        }
    }
    std::lock_guard guard(lock_);
    fd_ = fd;
    lockFd_ = lockFd;
    openError_ = 0;
    virtual_ = isVirtual;
    path_ = path;
    fault_ = IoFault::None;
    return true;
}

void CxHid::BeginExchange(int32_t timeoutMs) {
    uint32_t bound = answerMs_;
    if (timeoutMs >= 0) {
        bound = std::min(bound, static_cast<uint32_t>(timeoutMs) + kTurnaroundMs);
    }
    inExchange_ = true;
    exchangeDeadline_ = After(Clock::now(), bound);
}

void CxHid::EndExchange() {
    inExchange_ = false;
}

CxBasePort::Clock::time_point CxHid::Deadline() const {
    return inExchange_ ? exchangeDeadline_ : After(Clock::now(), answerMs_);
}

namespace {

// hidraw reports these once the device is unplugged; anything else is a refusal.
bool DeviceGone(int error) {
    return error == ENODEV || error == EIO || error == ESHUTDOWN;
}

}  // namespace

// One request to a virtual device and its answer, status byte checked. A missing answer or a
// refusal sets the fault and gives nothing. Called with the lock held.
std::optional<std::vector<uint8_t>> CxHid::AskVirtual(const std::vector<uint8_t>& request) {
    linux_port::DrainVirtualHid(fd_);
    bool gone = false;
    auto answer = AskVirtualHid(fd_, request, Deadline(), gone);
    if (!answer) {
        fault_ = gone ? IoFault::Gone : IoFault::TimedOut;
        return std::nullopt;
    }
    if (answer->size() < 2 || (*answer)[1] != 0) {
        fault_ = IoFault::Refused;
        return std::nullopt;
    }
    return answer;
}

int32_t CxHid::Write(const uint8_t* report, int32_t count) {
    std::lock_guard guard(lock_);
    fault_ = IoFault::None;
    if (fd_ < 0 || report == nullptr || count <= 0) {
        return 0;
    }
    if (!virtual_) {
        int r = ::ioctl(fd_, HIDIOCSOUTPUT(count), report);
        if (r < 0) {
            fault_ = DeviceGone(errno) ? IoFault::Gone : IoFault::Refused;
            return 0;
        }
        return count;
    }
    std::vector<uint8_t> request;
    request.reserve(static_cast<size_t>(count) + 1);
    request.push_back('O');
    request.insert(request.end(), report, report + count);
    return AskVirtual(request) ? count : 0;
}

int32_t CxHid::Read(uint8_t* report, int32_t capacity) {
    std::lock_guard guard(lock_);
    fault_ = IoFault::None;
    if (fd_ < 0 || report == nullptr || capacity <= 0) {
        return 0;
    }
    if (!virtual_) {
        int r = ::ioctl(fd_, HIDIOCGINPUT(capacity), report);
        if (r < 0) {
            fault_ = DeviceGone(errno) ? IoFault::Gone : IoFault::Refused;
            return 0;
        }
        return EmptyIsRefused(std::min(r, capacity));
    }
    const uint16_t max = static_cast<uint16_t>(std::min(capacity, 0xFFFF));
    auto answer = AskVirtual(
        {'I', report[0], static_cast<uint8_t>(max >> 8), static_cast<uint8_t>(max & 0xFF)});
    if (!answer) {
        return 0;
    }
    // A device that sends more than it was allowed is cut to what the buffer holds.
    size_t n = std::min(answer->size() - 2, static_cast<size_t>(capacity));
    std::memcpy(report, answer->data() + 2, n);
    return EmptyIsRefused(static_cast<int32_t>(n));
}

int32_t CxHid::EmptyIsRefused(int32_t count) {
    // A device that answers with an empty report gave none: a read of nothing always says why.
    if (count == 0) {
        fault_ = IoFault::Refused;
    }
    return count;
}

bool CxHid::SetTimeouts(uint32_t total, uint32_t gap) {
    totalMs_ = total;
    gapMs_ = gap;
    return true;
}

bool CxHid::Purge() {
    return true;
}

void CxHid::Close() {
    std::lock_guard guard(lock_);
    if (fd_ < 0) {
        return;
    }
    ::close(fd_);
    fd_ = -1;
    if (lockFd_ >= 0) {
        ::close(lockFd_);
        lockFd_ = -1;
    }
    virtual_ = false;
    inExchange_ = false;
    path_.clear();
}

}  // namespace lumarc
