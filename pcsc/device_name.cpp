/*
 * Turns a device name into the path to open and a serial line setting. ResolveDeviceName strips
 * quotes and then takes one of two ways: a "usb:" name goes through ParseUsbName and on to
 * HidrawNodeFor, which looks for the matching node in sysfs, while other names are split at their
 * last colon. A USB name that does not parse or match gives nullopt. Sysfs is read afresh on each
 * call, so a result describes the devices present at that moment.
 */
#include "device_name.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <vector>

namespace pcsc {

namespace {

namespace fs = std::filesystem;

// The last part keeps the rest, separators included: "a:b:c" with maxParts 2 gives "a" and "b:c".
// There is at least one part, even for empty text. The parts are views into text and must not
// outlive it.
std::vector<std::string_view> Split(std::string_view text, char separator, std::size_t maxParts) {
    std::vector<std::string_view> parts;
    while (parts.size() + 1 < maxParts) {
        const auto at = text.find(separator);
        if (at == std::string_view::npos)
            break;
        parts.push_back(text.substr(0, at));
        text.remove_prefix(at + 1);
    }
    parts.push_back(text);
    return parts;
}

// The whole text must be the number: "12a" leaves ptr short of end, and a value too large for T
// sets ec. Leading zeros are fine, so "005" gives 5, but from_chars takes no leading space and no
// "0x".
template <typename T>
std::optional<T> Number(std::string_view text, int base) {
    T value{};
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value, base);
    if (text.empty() || ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

// "/dev/bus/usb/001/005" -> bus 1, address 5.
bool ParseUsbNode(std::string_view node, UsbName* usb) {
    constexpr std::string_view prefix = "/dev/bus/usb/";
    if (node.substr(0, prefix.size()) != prefix)
        return false;
    // Asking for three parts makes an extra slash show up as a third part, which is refused.
    const auto parts = Split(node.substr(prefix.size()), '/', 3);
    if (parts.size() != 2)
        return false;
    auto bus = Number<int>(parts[0], 10), address = Number<int>(parts[1], 10);
    if (!bus || !address)
        return false;
    // Written only after both numbers parsed, so a failure leaves *usb as it was.
    usb->bus = *bus;
    usb->address = *address;
    return true;
}

std::optional<std::string> ReadLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    // getline drops the newline, which Number would refuse; an empty file fails here.
    if (!in || !std::getline(in, line))
        return std::nullopt;
    return line;
}

std::optional<int> ReadNumber(const fs::path& file, int base) {
    auto line = ReadLine(file);
    if (!line)
        return std::nullopt;
    return Number<int>(*line, base);
}

}  // namespace

std::optional<UsbName> ParseUsbName(std::string_view name) {
    // The longest form has six fields. A seventh stays attached to the sixth, where Number refuses
    // it.
    const auto parts = Split(name, ':', 6);
    if (parts.size() < 2 || parts[0] != "usb")
        return std::nullopt;
    const auto ids = Split(parts[1], '/', 2);
    // Exactly four digits each: "12AB" passes, "2AB" does not.
    if (ids.size() != 2 || ids[0].size() != 4 || ids[1].size() != 4)
        return std::nullopt;
    auto vendor = Number<std::uint16_t>(ids[0], 16), product = Number<std::uint16_t>(ids[1], 16);
    if (!vendor || !product)
        return std::nullopt;
    UsbName usb{*vendor, *product, 0, 0, 0};
    if (parts.size() == 5 && parts[2] == "libudev") {
        auto interface = Number<int>(parts[3], 10);
        if (!interface || !ParseUsbNode(parts[4], &usb))
            return std::nullopt;
        usb.interface = *interface;
        return usb;
    }
    if (parts.size() == 6 && parts[2] == "libusb-1.0") {
        auto bus = Number<int>(parts[3], 10), address = Number<int>(parts[4], 10),
             interface = Number<int>(parts[5], 10);
        if (!bus || !address || !interface)
            return std::nullopt;
        usb.bus = *bus;
        usb.address = *address;
        usb.interface = *interface;
        return usb;
    }
    return std::nullopt;
}

std::optional<std::string> HidrawNodeFor(const UsbName& usb, const std::string& sysfsRoot) {
    std::error_code ec;
    const fs::path classDir = fs::path(sysfsRoot) / "class" / "hidraw";
    std::vector<fs::path> entries;
    // With ec given, a missing hidraw directory yields no entries instead of an exception.
    for (const auto& entry : fs::directory_iterator(classDir, ec))
        entries.push_back(entry.path());
    // Directory order is unspecified; sorting makes the first match repeatable.
    std::sort(entries.begin(), entries.end());
    // canonical resolves the symbolic link, so that parent_path climbs the real device tree and
    // not the class directory.
    for (const fs::path& entry : entries) {
        // hidrawN/device is the HID device; above it lie the USB interface (bInterfaceNumber)
        // and the USB device (busnum, devnum, idVendor, idProduct).
        fs::path dir = fs::canonical(entry / "device", ec);
        // The node may have gone since the listing, or have no device behind it.
        if (ec)
            continue;
        std::optional<int> interface;
        for (; dir.has_relative_path(); dir = dir.parent_path()) {
            // The nearest bInterfaceNumber on the way up counts. Sysfs writes it in hexadecimal.
            if (!interface)
                interface = ReadNumber(dir / "bInterfaceNumber", 16);
            // busnum marks the USB device itself; climbing further would reach the hub it hangs
            // on.
            if (fs::exists(dir / "busnum", ec))
                break;
        }
        // Reaching the root without a busnum means the HID device is not on USB, for example a
        // Bluetooth one.
        if (!dir.has_relative_path() || !interface)
            continue;
        // An empty optional equals no number, so an unreadable file counts as a mismatch.
        if (ReadNumber(dir / "busnum", 10) == usb.bus &&
            ReadNumber(dir / "devnum", 10) == usb.address &&
            ReadNumber(dir / "idVendor", 16) == usb.vendor &&
            ReadNumber(dir / "idProduct", 16) == usb.product && *interface == usb.interface)
            return "/dev/" + entry.filename().string();
    }
    return std::nullopt;
}

std::optional<ReaderTarget> ResolveDeviceName(std::string_view name, const std::string& sysfsRoot) {
    // pcscd hands over a quoted reader.conf value with its quotes.
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
        name = name.substr(1, name.size() - 2);
    // Tested after the quotes are gone, so a quoted empty name is refused too.
    if (name.empty())
        return std::nullopt;
    if (name.substr(0, 4) == "usb:") {
        auto usb = ParseUsbName(name);
        if (!usb)
            return std::nullopt;
        auto node = HidrawNodeFor(*usb, sysfsRoot);
        if (!node)
            return std::nullopt;
        return ReaderTarget{*node, kDefaultSerialMode};
    }
    const auto colon = name.rfind(':');
    if (colon == std::string_view::npos)
        return ReaderTarget{std::string(name), kDefaultSerialMode};
    // A colon at either end leaves no path or no mode.
    if (colon == 0 || colon + 1 == name.size())
        return std::nullopt;
    // "/dev/ttyS0:9600" gives mode "9600,N,8,1"; a setting with any other character is passed on
    // as written, unchecked here.
    std::string mode(name.substr(colon + 1));
    // reader.conf takes no commas outside quotes: a bare baud rate means that rate, 8N1.
    if (mode.find_first_not_of("0123456789") == std::string::npos)
        mode += ",N,8,1";
    return ReaderTarget{std::string(name.substr(0, colon)), mode};
}

}  // namespace pcsc
