#include "virtual_hid.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "wait.h"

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
        ::close(fd);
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
                                                  uint32_t timeoutMs) {
    if (fd < 0 || request.empty()) {
        return std::nullopt;
    }
    const auto deadline = After(Clock::now(), timeoutMs);
    while (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) < 0) {
        if (errno != EINTR) {
            return std::nullopt;
        }
    }
    std::vector<uint8_t> answer(kMaxAnswer);
    while (true) {
        if (WaitFor(fd, deadline) != WaitResult::Ready) {
            return std::nullopt;
        }
        ssize_t n = ::recv(fd, answer.data(), answer.size(), MSG_DONTWAIT | MSG_TRUNC);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) {
                continue;
            }
            return std::nullopt;
        }
        if (n == 0) {
            return std::nullopt;  // the device closed the connection
        }
        if (static_cast<size_t>(n) > answer.size() || answer[0] != request[0]) {
            continue;  // not an answer we can take: wait for the right one
        }
        answer.resize(static_cast<size_t>(n));
        return answer;
    }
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
    auto answer = AskVirtualHid(fd, {'D'}, timeoutMs);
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
