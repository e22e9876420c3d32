// Pure parsers for the text the kernel publishes in sysfs; the file reading is elsewhere.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lumarc::linux_port {

// The value of KEY=value in uevent text (one assignment per line); nothing when absent.
std::optional<std::string> UeventValue(std::string_view uevent, std::string_view key);

struct HidIds {
    uint32_t bus = 0;
    uint32_t vendorId = 0;
    uint32_t productId = 0;
    bool operator==(const HidIds&) const = default;
};

// HID_ID's value "bus:vendor:product", each field hexadecimal ("0003:00000483:00005750").
std::optional<HidIds> ParseHidId(std::string_view value);

// Whether a /sys/class/tty entry is a serial port worth listing: it must have hardware behind
// it (`hasDevice`), and a legacy ttyS* entry must report a UART type (`typeText`, the content of
// its `type` attribute, empty when absent) other than 0, the kernel's "unknown port".
bool IsSerialPortEntry(std::string_view name, bool hasDevice, std::string_view typeText);

// Name order that puts ttyUSB2 before ttyUSB10.
bool NaturalLess(std::string_view a, std::string_view b);

// Text with trailing blanks and newlines removed.
std::string TrimLine(std::string_view text);

}  // namespace lumarc::linux_port
