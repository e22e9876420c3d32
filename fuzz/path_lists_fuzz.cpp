// The environment's device lists (LUMARC_SERIAL_PORTS, LUMARC_HID_SOCKETS: colon-separated
// paths) on arbitrary text, through the split and into the device table: no empty item, no
// colon inside one, and every table entry a whole item that fits its field.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "../link/port/enumerate.h"
#include "../link/src/devices.h"
#include "../link/src/exchange.h"
#include "lumarc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An environment variable ends at its first NUL byte.
    const std::string text(reinterpret_cast<const char*>(data),
                           strnlen(reinterpret_cast<const char*>(data), size));
    const auto items = lumarc::SplitPathList(text);
    size_t letters = 0;
    for (const auto& item : items) {
        if (item.empty() || item.find(':') != std::string::npos ||
            text.find(item) == std::string::npos) {
            std::abort();
        }
        letters += item.size();
    }
    if (letters > text.size()) {
        std::abort();
    }

    // The serial list into the table; no sysfs tree and no virtual device to ask.
    lumarc::ScanSources sources;
    sources.sysRoot = "/nonexistent-sysfs";
    sources.serialPorts = text;
    {
        std::lock_guard lock(lumarc::ExportMutex());
        lumarc::RefreshDevices(sources);
    }
    const uint32_t count = RF_GetDevCount();
    if (count > lumarc::kMaxDevices) {
        std::abort();
    }
    for (uint32_t i = 0; i < count; ++i) {
        const char* path = RF_GetDevPath(i);
        const char* name = RF_GetDevName(i);
        if (path == nullptr || name == nullptr || std::strlen(path) >= lumarc::kPathField ||
            std::strlen(name) >= lumarc::kNameField || RF_GetDevType(i) != RF_DEV_SERIAL) {
            std::abort();
        }
        bool listed = false;
        for (const auto& item : items) {
            listed = listed || item == path;
        }
        if (!listed) {
            std::abort();  // a path cut short would open another device
        }
    }
    return 0;
}
