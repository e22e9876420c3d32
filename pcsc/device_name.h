// The device names pcscd hands the driver, and the reader each one means: a reader.conf name
// (a serial port, a hidraw node or a virtual HID socket, optionally followed by ":" and a baud
// rate, or the whole line setting such as 9600,E,8,1), or a USB name from hotplug that is
// mapped to the reader's hidraw node.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pcsc {

// The line setting of a serial reader when its name gives none.
inline constexpr const char* kDefaultSerialMode = "38400,N,8,1";

// A USB device as pcscd's hotplug names it: "usb:VVVV/PPPP:libudev:IF:/dev/bus/usb/BBB/DDD" or
// "usb:VVVV/PPPP:libusb-1.0:BUS:ADDRESS:IF".
struct UsbName {
    std::uint16_t vendor = 0;
    std::uint16_t product = 0;
    int interface = 0;
    int bus = 0;
    int address = 0;
};

std::optional<UsbName> ParseUsbName(std::string_view name);

// The hidraw node ("/dev/hidrawN") of that USB device's interface, found under the sysfs root
// (normally "/sys"); nullopt when no hidraw node belongs to it.
std::optional<std::string> HidrawNodeFor(const UsbName& usb, const std::string& sysfsRoot);

struct ReaderTarget {
    std::string path;
    std::string mode;  // serial line setting; ignored for HID readers
};

// What to open for a device name; nullopt for an empty name or a USB name without a reader.
std::optional<ReaderTarget> ResolveDeviceName(std::string_view name, const std::string& sysfsRoot);

}  // namespace pcsc
