// The Linux HID transports: a socket file is a virtual device, anything else a hidraw node.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "../hid_transport.h"
#include "hidraw_transport.h"
#include "virtual_hid.h"

namespace lumarc {

std::unique_ptr<HidTransport> OpenHidTransport(const std::string& path, int& error) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        error = errno;
        return nullptr;
    }
    if (!S_ISSOCK(st.st_mode)) {
        return linux_port::HidrawTransport::Open(path, error);
    }
    const int lockFd = linux_port::LockVirtualHid(path);
    if (lockFd < 0) {
        error = errno;
        return nullptr;
    }
    const int fd = linux_port::ConnectVirtualHid(path);
    if (fd < 0) {
        error = errno;
        ::close(lockFd);
        return nullptr;
    }
    return std::make_unique<linux_port::VirtualHidTransport>(fd, lockFd);
}

}  // namespace lumarc
