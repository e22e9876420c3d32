// The Windows HID transports: "tcp/PORT" is a virtual device on the loopback interface,
// anything else a HID device interface path from SetupAPI.
#include "../hid_transport.h"

#include "../virtual_hid_messages.h"
#include "hid_device_transport.h"
#include "virtual_hid_tcp.h"

namespace lumarc {

std::unique_ptr<HidTransport> OpenHidTransport(const std::string& path, int& error) {
    const auto port = VirtualHidTcpPort(path);
    if (!port) {
        return win_port::HidDeviceTransport::Open(path, error);
    }
    HANDLE lock = win_port::LockVirtualHidTcp(*port, error);
    if (lock == nullptr) {
        return nullptr;
    }
    SOCKET socket = win_port::ConnectLoopback(*port, error);
    if (socket == INVALID_SOCKET) {
        ::CloseHandle(lock);
        return nullptr;
    }
    return std::make_unique<win_port::VirtualHidTcpTransport>(socket, lock);
}

}  // namespace lumarc
