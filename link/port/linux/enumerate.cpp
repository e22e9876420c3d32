// Device enumeration on Linux: sysfs for real devices, then the environment's lists.
#include "../enumerate.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "sysfs_text.h"
#include "virtual_hid.h"

namespace lumarc {
namespace {

namespace fs = std::filesystem;
using linux_port::NaturalLess;
using linux_port::TrimLine;

// Sysfs attributes are small; a larger file is not one of them.
std::optional<std::string> ReadSmallFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    // The size is not asked for, since sysfs commonly reports a page whatever the text holds: up
    // to 8192 bytes are read and the string is cut to what arrived. Reaching the end early sets
    // the stream's fail bit, which is expected here; an empty file gives an empty string, not
    // nothing.
    std::string text;
    text.resize(8192);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(in.gcount()));
    return text;
}

// Entries of a sysfs class folder, in natural name order.
std::vector<std::string> ClassEntries(const fs::path& folder, std::string_view prefix) {
    std::vector<std::string> names;
    std::error_code ec;
    // Errors land in `ec` instead of being thrown: a missing folder gives an empty list, and a
    // failure midway keeps the names found so far.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.compare(0, prefix.size(), prefix) == 0) {
            names.push_back(std::move(name));
        }
    }
    // Directory order is arbitrary and the callers stop at a limit, so this order decides which
    // devices make the cut.
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return NaturalLess(a, b); });
    return names;
}

// The product string of the USB device above a HID device: the nearest ancestor that carries
// `idVendor` and `product`, within the sysfs tree.
std::optional<std::string> UsbProduct(const fs::path& hidDevice, const fs::path& sysRoot) {
    std::error_code ec;
    // The `device` entry is a link into the real device tree. Unresolved, parent_path would climb
    // the class folder instead of the hardware. The root is resolved too, so that the two can be
    // compared.
    fs::path dir = fs::canonical(hidDevice, ec);
    if (ec) {
        return std::nullopt;
    }
    fs::path root = fs::canonical(sysRoot, ec);
    if (ec) {
        return std::nullopt;
    }
    // Climbs before it looks, four levels at most: typically the USB interface first, then the USB
    // device that carries the ids.
    for (int depth = 0; depth < 4 && dir.has_parent_path() && dir != root; ++depth) {
        dir = dir.parent_path();
        if (fs::exists(dir / "idVendor", ec)) {
            auto product = ReadSmallFile(dir / "product");
            // No further climb when the name is missing: the next `idVendor` up would be a hub's.
            if (!product) {
                return std::nullopt;
            }
            return TrimLine(*product);
        }
    }
    return std::nullopt;
}

}  // namespace

// A socket passes under any name, a character device only when its last path part starts with
// "hidraw": /dev/hidraw3 is tested as hidraw3. stat follows links, so the type is the target's
// while the name is the one given.
bool IsHidReaderPath(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return false;
    }
    if (S_ISSOCK(st.st_mode)) {
        return true;
    }
    const auto slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return S_ISCHR(st.st_mode) && name.rfind("hidraw", 0) == 0;
}

// Sysfs ports come first and the configured list fills what is left of `limit`. Configured paths
// go in as given, with no test that they exist or are already listed.
std::vector<std::string> ListSerialPorts(const ScanSources& sources, size_t limit) {
    std::vector<std::string> ports;
    const fs::path ttyClass = fs::path(sources.sysRoot) / "class" / "tty";
    for (const auto& name : ClassEntries(ttyClass, "tty")) {
        if (ports.size() >= limit) {
            return ports;
        }
        std::error_code ec;
        // A link, not followed: a fake tree may leave it dangling.
        bool hasDevice = fs::exists(fs::symlink_status(ttyClass / name / "device", ec));
        // Only an on-board port's type says whether a UART sits behind it: read no other.
        const bool onBoard = hasDevice && name.compare(0, 4, "ttyS") == 0;
        // An unreadable type becomes empty text, which rules out an entry such as ttyS0.
        std::string type = onBoard ? ReadSmallFile(ttyClass / name / "type").value_or("") : "";
        if (linux_port::IsSerialPortEntry(name, hasDevice, type)) {
            ports.push_back("/dev/" + name);
        }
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
    const fs::path hidrawClass = fs::path(sources.sysRoot) / "class" / "hidraw";
    for (const auto& name : ClassEntries(hidrawClass, "hidraw")) {
        if (readers.size() >= limit) {
            return readers;
        }
        const fs::path device = hidrawClass / name / "device";
        auto uevent = ReadSmallFile(device / "uevent");
        if (!uevent) {
            continue;
        }
        auto idText = linux_port::UeventValue(*uevent, "HID_ID");
        auto ids = idText ? linux_port::ParseHidId(*idText) : std::nullopt;
        if (!ids || !IsReaderId(ids->vendorId, ids->productId)) {
            continue;
        }
        HidDeviceInfo info;
        info.path = "/dev/" + name;
        info.vendorId = ids->vendorId;
        info.productId = ids->productId;
        info.product = UsbProduct(device, sources.sysRoot);
        // A device with no USB parent in reach, or with a blank product string, falls back to the
        // name in its own uevent.
        if (!info.product || info.product->empty()) {
            info.product = linux_port::UeventValue(*uevent, "HID_NAME");
        }
        readers.push_back(std::move(info));
    }
    for (const auto& path : SplitPathList(sources.hidSockets)) {
        if (readers.size() >= limit) {
            break;
        }
        // This connects and waits up to describeTimeoutMs, so each silent socket can lengthen the
        // scan by that much; one without a usable answer is left out.
        auto info = linux_port::DescribeVirtualHid(path, sources.describeTimeoutMs);
        if (info && IsReaderId(info->vendorId, info->productId)) {
            readers.push_back(std::move(*info));
        }
    }
    return readers;
}

}  // namespace lumarc
