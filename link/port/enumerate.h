// What the platform's device enumeration hands the device table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lumarc {

// Where to look. The defaults are the real system; tests hand a fake tree and their own lists.
struct ScanSources {
    std::string sysRoot = "/sys";
    std::string serialPorts;  // colon-separated device paths, after the system's ports
    std::string hidSockets;   // colon-separated virtual HID socket paths, after hidraw devices
    uint32_t describeTimeoutMs = 500;

    // The real system, with both lists from the environment.
    static ScanSources FromEnvironment();
};

struct HidDeviceInfo {
    std::string path;
    uint32_t vendorId = 0;
    uint32_t productId = 0;
    std::optional<std::string> product;  // none when the device gives no product string
};

// Reader selection: vendor 0x0483, product id with high byte 0x57.
bool IsReaderId(uint32_t vendorId, uint32_t productId);

// Whether `path` names a HID reader rather than a serial port: on Linux a virtual device's
// socket or a hidraw node, on Windows a virtual device on the loopback interface or a HID
// device interface.
bool IsHidReaderPath(const std::string& path);

// Splits a colon-separated path list, dropping empty items.
std::vector<std::string> SplitPathList(const std::string& list);

// Serial ports in presentation order: the system's, then the listed paths.
std::vector<std::string> ListSerialPorts(const ScanSources& sources, size_t limit);

// HID readers (devices passing IsReaderId) in presentation order: hidraw, then virtual devices.
// Stops at `limit` readers.
std::vector<HidDeviceInfo> ListHidReaders(const ScanSources& sources, size_t limit);

}  // namespace lumarc
