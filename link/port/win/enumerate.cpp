// Device enumeration on Windows: the registry's serial ports and SetupAPI's HID interfaces,
// then the environment's lists.
#include "../enumerate.h"

#include <windows.h>
// The SetupAPI and hid.dll declarations need the Windows types first.
// hid.dll's header declares C functions without saying so.
extern "C" {
#include <hidsdi.h>
}
#include <setupapi.h>

#include <algorithm>
#include <cctype>
#include <string_view>

#include "../virtual_hid_messages.h"
#include "port_names.h"
#include "virtual_hid_tcp.h"

namespace lumarc {
namespace {

// The data of every REG_SZ value under HKLM\HARDWARE\DEVICEMAP\SERIALCOMM: one per serial port
// the system has (USB adapters, on-board UARTs, and under wine the ports of
// HKLM\Software\Wine\Ports).
std::vector<std::string> RegistrySerialPorts() {
    std::vector<std::string> names;
    HKEY key = nullptr;
    if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) !=
        ERROR_SUCCESS) {
        return names;
    }
    for (DWORD index = 0;; ++index) {
        char valueName[256];
        DWORD nameLength = sizeof valueName;
        BYTE data[256];
        DWORD dataLength = sizeof data - 1;
        DWORD type = 0;
        const LONG r =
            ::RegEnumValueA(key, index, valueName, &nameLength, nullptr, &type, data, &dataLength);
        if (r == ERROR_NO_MORE_ITEMS) {
            break;
        }
        if (r != ERROR_SUCCESS || type != REG_SZ) {
            continue;  // too long to be a port name, or not text
        }
        data[dataLength] = 0;
        if (auto name = win_port::PortNameFromRegistry(reinterpret_cast<const char*>(data))) {
            names.push_back(std::move(*name));
        }
    }
    ::RegCloseKey(key);
    std::sort(names.begin(), names.end(), win_port::PortNameLess);
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

std::string Utf8(const wchar_t* text) {
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) {
        return {};
    }
    std::string out(static_cast<size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    out.resize(static_cast<size_t>(size - 1));
    return out;
}

// Ids and product string of the HID interface at `path`, opened for neither reading nor
// writing (which a device held by another program still allows).
std::optional<HidDeviceInfo> DescribeHidInterface(const std::string& path) {
    HANDLE handle = ::CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    HIDD_ATTRIBUTES attributes{};
    attributes.Size = sizeof attributes;
    std::optional<HidDeviceInfo> info;
    if (HidD_GetAttributes(handle, &attributes)) {
        info.emplace();
        info->path = path;
        info->vendorId = attributes.VendorID;
        info->productId = attributes.ProductID;
        wchar_t product[128] = {};  // the call's limit is 126 characters and the terminator
        if (HidD_GetProductString(handle, product, sizeof product - sizeof(wchar_t))) {
            info->product = Utf8(product);
        }
    }
    ::CloseHandle(handle);
    return info;
}

// Every present HID interface's device path, in the order SetupAPI lists them.
std::vector<std::string> HidInterfacePaths() {
    std::vector<std::string> paths;
    GUID hidClass{};
    HidD_GetHidGuid(&hidClass);
    HDEVINFO set =
        ::SetupDiGetClassDevsA(&hidClass, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (set == INVALID_HANDLE_VALUE) {
        return paths;
    }
    SP_DEVICE_INTERFACE_DATA item{};
    item.cbSize = sizeof item;
    for (DWORD index = 0; ::SetupDiEnumDeviceInterfaces(set, nullptr, &hidClass, index, &item);
         ++index) {
        DWORD size = 0;
        ::SetupDiGetDeviceInterfaceDetailA(set, &item, nullptr, 0, &size, nullptr);
        if (size < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A)) {
            continue;
        }
        std::vector<uint8_t> storage(size);
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(storage.data());
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
        if (::SetupDiGetDeviceInterfaceDetailA(set, &item, detail, size, nullptr, nullptr)) {
            paths.emplace_back(detail->DevicePath);
        }
    }
    ::SetupDiDestroyDeviceInfoList(set);
    return paths;
}

}  // namespace

bool IsHidReaderPath(const std::string& path) {
    if (VirtualHidTcpPort(path)) {
        return true;
    }
    // SetupAPI's HID interface paths: \\?\hid#vid_0483&pid_5750#...
    constexpr std::string_view prefix = "\\\\?\\hid#";
    if (path.size() < prefix.size()) {
        return false;
    }
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(path[i])) != prefix[i]) {
            return false;
        }
    }
    return true;
}

std::vector<std::string> ListSerialPorts(const ScanSources& sources, size_t limit) {
    std::vector<std::string> ports = RegistrySerialPorts();
    if (ports.size() > limit) {
        ports.resize(limit);
    }
    for (auto& path : SplitPathList(sources.serialPorts)) {
        if (ports.size() >= limit) {
            break;
        }
        ports.push_back(std::move(path));
    }
    return ports;
}

std::vector<HidDeviceInfo> ListHidReaders(const ScanSources& sources, size_t limit) {
    std::vector<HidDeviceInfo> readers;
    for (const auto& path : HidInterfacePaths()) {
        if (readers.size() >= limit) {
            return readers;
        }
        auto info = DescribeHidInterface(path);
        if (info && IsReaderId(info->vendorId, info->productId)) {
            readers.push_back(std::move(*info));
        }
    }
    for (const auto& path : SplitPathList(sources.hidSockets)) {
        if (readers.size() >= limit) {
            break;
        }
        // Wine has no Unix sockets: a virtual device here is one on the loopback interface.
        const auto port = VirtualHidTcpPort(path);
        if (!port) {
            continue;
        }
        auto info = win_port::DescribeVirtualHidTcp(path, *port, sources.describeTimeoutMs);
        if (info && IsReaderId(info->vendorId, info->productId)) {
            readers.push_back(std::move(*info));
        }
    }
    return readers;
}

}  // namespace lumarc
