/*
 * Gathers the extra device paths from the environment, splits such lists at colons and tells by
 * USB ids which HID devices count as readers.
 */
#include "enumerate.h"

#include <cstdlib>

namespace lumarc {

ScanSources ScanSources::FromEnvironment() {
    ScanSources sources;
    if (const char* serial = std::getenv("LUMARC_SERIAL_PORTS")) {
        sources.serialPorts = serial;
    }
    if (const char* hid = std::getenv("LUMARC_HID_SOCKETS")) {
        sources.hidSockets = hid;
    }
    return sources;
}

bool IsReaderId(uint32_t vendorId, uint32_t productId) {
    // The low byte is free: 0x5700 to 0x57FF pass, 0x5800 does not.
    return vendorId == 0x0483 && productId <= 0xFFFF && (productId >> 8) == 0x57;
}

std::vector<std::string> SplitPathList(const std::string& list) {
    std::vector<std::string> paths;
    size_t start = 0;
    while (start <= list.size()) {
        size_t colon = list.find(':', start);
        if (colon == std::string::npos) {
            colon = list.size();
        }
        // Empty items fall out here: "a::b:" gives "a" and "b", and an empty list gives no paths.
        if (colon > start) {
            paths.push_back(list.substr(start, colon - start));
        }
        start = colon + 1;
    }
    return paths;
}

}  // namespace lumarc
