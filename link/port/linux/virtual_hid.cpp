#include "virtual_hid.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace lumarc::linux_port {
namespace {

// The largest answer: kind, status and a 2560-byte report, with room to spare.
constexpr size_t kMaxAnswer = 4096;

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

std::optional<std::vector<uint8_t>> AskVirtualHid(int fd, const std::vector<uint8_t>& request,
                                                  Clock::time_point deadline, bool& gone) {
    gone = false;
    if (fd < 0 || request.empty()) {
        return std::nullopt;
    }
    while (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) < 0) {
        if (errno != EINTR) {
            gone = errno == EPIPE || errno == ECONNRESET || errno == ENOTCONN;
            return std::nullopt;
        }
    }
    std::vector<uint8_t> answer(kMaxAnswer);
    while (true) {
        const WaitResult wait = WaitFor(fd, deadline);
        if (wait != WaitResult::Ready) {
            gone = wait == WaitResult::Gone;
            return std::nullopt;
        }
        ssize_t n = ::recv(fd, answer.data(), answer.size(), MSG_DONTWAIT | MSG_TRUNC);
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
        if (static_cast<size_t>(n) > answer.size() || answer[0] != request[0]) {
            continue;  // not an answer we can take: wait for the right one
        }
        answer.resize(static_cast<size_t>(n));
        return answer;
    }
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

std::optional<HidDeviceInfo> ParseDescribeAnswer(const std::vector<uint8_t>& answer) {
    if (answer.size() < 5 || answer[0] != 'D') {
        return std::nullopt;
    }
    HidDeviceInfo info;
    info.vendorId = static_cast<uint32_t>(answer[1] << 8 | answer[2]);
    info.productId = static_cast<uint32_t>(answer[3] << 8 | answer[4]);
    if (answer.size() > 5) {
        info.product = std::string(answer.begin() + 5, answer.end());
    }
    return info;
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
