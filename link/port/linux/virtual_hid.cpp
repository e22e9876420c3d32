#include "virtual_hid.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace lumarc::linux_port {
namespace {

constexpr size_t kMaxAnswer = kMaxVirtualHidAnswer;

}  // namespace

int ConnectVirtualHid(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof(address.sun_path)) {
        return -1;
    }
    std::memcpy(address.sun_path, path.data(), path.size());
    int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        const int error = errno;  // the caller reports why
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

void DrainVirtualHid(int fd) {
    uint8_t scratch[64];
    while (::recv(fd, scratch, sizeof(scratch), MSG_DONTWAIT | MSG_TRUNC) > 0) {
    }
}

namespace {

// Sends one message made of `kind` and `size` bytes from `body`; false with `gone` telling a
// hang-up from another failure.
bool SendRequest(int fd, uint8_t kind, const uint8_t* body, size_t size, bool& gone) {
    iovec parts[2] = {{&kind, 1}, {const_cast<uint8_t*>(body), size}};
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = size > 0 ? 2 : 1;
    while (::sendmsg(fd, &message, MSG_NOSIGNAL) < 0) {
        if (errno != EINTR) {
            gone = errno == EPIPE || errno == ECONNRESET || errno == ENOTCONN;
            return false;
        }
    }
    return true;
}

// Waits until `deadline` for an answer of `kind` into `answer` (kMaxAnswer bytes); its size,
// or nothing with `gone` telling a hang-up from a time-out. Answers of another kind and
// answers too long to take are skipped.
std::optional<size_t> AwaitAnswer(int fd, uint8_t kind, uint8_t* answer, Clock::time_point deadline,
                                  bool& gone) {
    while (true) {
        const WaitResult wait = WaitFor(fd, deadline);
        if (wait != WaitResult::Ready) {
            gone = wait == WaitResult::Gone;
            return std::nullopt;
        }
        ssize_t n = ::recv(fd, answer, kMaxAnswer, MSG_DONTWAIT | MSG_TRUNC);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) {
                continue;
            }
            gone = true;
            return std::nullopt;
        }
        if (n == 0) {
            gone = true;  // the device closed the connection
            return std::nullopt;
        }
        if (static_cast<size_t>(n) > kMaxAnswer || answer[0] != kind) {
            continue;  // not an answer we can take: wait for the right one
        }
        return static_cast<size_t>(n);
    }
}

}  // namespace

std::optional<std::vector<uint8_t>> AskVirtualHid(int fd, const std::vector<uint8_t>& request,
                                                  Clock::time_point deadline, bool& gone) {
    gone = false;
    if (fd < 0 || request.empty() ||
        !SendRequest(fd, request[0], request.data() + 1, request.size() - 1, gone)) {
        return std::nullopt;
    }
    std::vector<uint8_t> answer(kMaxAnswer);
    auto size = AwaitAnswer(fd, request[0], answer.data(), deadline, gone);
    if (!size) {
        return std::nullopt;
    }
    answer.resize(*size);
    return answer;
}

VirtualHidTransport::~VirtualHidTransport() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
    if (lockFd_ >= 0) {
        ::close(lockFd_);
    }
}

bool VirtualHidTransport::HungUp() {
    pollfd p{fd_, POLLRDHUP, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLRDHUP | POLLERR | POLLNVAL)) != 0;
}

void VirtualHidTransport::DiscardStale() {
    DrainVirtualHid(fd_);
}

IoFault VirtualHidTransport::Send(uint8_t kind, const uint8_t* body, size_t size) {
    // Answers left over from a request that timed out must not pass for this one's.
    DiscardStale();
    bool gone = false;
    if (!SendRequest(fd_, kind, body, size, gone)) {
        return gone ? IoFault::Gone : IoFault::TimedOut;
    }
    return IoFault::None;
}

IoFault VirtualHidTransport::Await(uint8_t kind, Clock::time_point deadline, size_t& size) {
    if (answer_.empty()) {
        answer_.resize(kMaxAnswer);
    }
    bool gone = false;
    auto n = AwaitAnswer(fd_, kind, answer_.data(), deadline, gone);
    if (!n) {
        return gone ? IoFault::Gone : IoFault::TimedOut;
    }
    if (*n < 2 || answer_[1] != 0) {
        return IoFault::Refused;
    }
    size = *n;
    return IoFault::None;
}

IoFault VirtualHidTransport::Output(const uint8_t* report, int32_t count,
                                    Clock::time_point deadline) {
    const IoFault fault = Send('O', report, static_cast<size_t>(count));
    return fault != IoFault::None ? fault : TakeOutputAnswer(deadline);
}

IoFault VirtualHidTransport::TakeOutputAnswer(Clock::time_point deadline) {
    size_t size = 0;
    return Await('O', deadline, size);
}

IoFault VirtualHidTransport::Input(uint8_t* report, int32_t capacity, Clock::time_point deadline,
                                   int32_t& got) {
    const uint16_t max = static_cast<uint16_t>(std::min(capacity, 0xFFFF));
    const uint8_t request[] = {report[0], static_cast<uint8_t>(max >> 8),
                               static_cast<uint8_t>(max & 0xFF)};
    got = 0;
    const IoFault fault = Send('I', request, sizeof request);
    return fault != IoFault::None ? fault : TakeInputAnswer(report, capacity, deadline, got);
}

IoFault VirtualHidTransport::TakeInputAnswer(uint8_t* report, int32_t capacity,
                                             Clock::time_point deadline, int32_t& got) {
    got = 0;
    size_t size = 0;
    const IoFault fault = Await('I', deadline, size);
    if (fault != IoFault::None) {
        return fault;
    }
    // A device that sends more than it was allowed is cut to what the buffer holds.
    const size_t n = std::min(size - 2, static_cast<size_t>(std::max(capacity, 0)));
    std::memcpy(report, answer_.data() + 2, n);
    got = static_cast<int32_t>(n);
    return IoFault::None;
}

int LockVirtualHid(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return -1;
    }
    // A socket file cannot be opened, so flock has nothing to hold on to. An abstract name is
    // unique per machine (network namespace) and vanishes with its holder, crash included.
    char name[64];
    const int length = std::snprintf(name, sizeof name, "lumarc-hid-lock/%llx:%llx",
                                     static_cast<unsigned long long>(st.st_dev),
                                     static_cast<unsigned long long>(st.st_ino));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name, static_cast<size_t>(length));  // sun_path[0] = 0
    int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), size) != 0) {
        ::close(fd);
        errno = EBUSY;  // the name is taken: another port holds the device
        return -1;
    }
    return fd;
}

std::optional<HidDeviceInfo> DescribeVirtualHid(const std::string& path, uint32_t timeoutMs) {
    int fd = ConnectVirtualHid(path);
    if (fd < 0) {
        return std::nullopt;
    }
    bool gone = false;
    auto answer = AskVirtualHid(fd, {'D'}, After(Clock::now(), timeoutMs), gone);
    ::close(fd);
    if (!answer) {
        return std::nullopt;
    }
    auto info = ParseDescribeAnswer(*answer);
    if (info) {
        info->path = path;
    }
    return info;
}

}  // namespace lumarc::linux_port
