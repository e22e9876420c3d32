// The sysfs and uevent text parsers on arbitrary text, checked for what their callers rely on.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "../link/port/linux/sysfs_text.h"

using namespace lumarc::linux_port;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // First byte splits the input into two texts (the key or the other name, then the rest).
    if (size < 1) {
        return 0;
    }
    const size_t cut = std::min<size_t>(data[0], size - 1);
    const std::string_view first(reinterpret_cast<const char*>(data + 1), cut);
    const std::string_view text(reinterpret_cast<const char*>(data + 1 + cut), size - 1 - cut);

    // A value found is part of one line of the text, never across lines.
    if (auto value = UeventValue(text, first)) {
        if (value->find('\n') != std::string::npos || text.find(*value) == std::string_view::npos) {
            std::abort();
        }
    }
    (void)UeventValue(text, "HID_ID");

    // Ids that parse print back to text that parses to the same ids.
    if (auto ids = ParseHidId(text)) {
        char again[64];
        std::snprintf(again, sizeof again, "%04X:%08X:%08X", ids->bus, ids->vendorId,
                      ids->productId);
        auto back = ParseHidId(again);
        if (!back || !(*back == *ids)) {
            std::abort();
        }
    }

    (void)IsSerialPortEntry(first, true, text);
    (void)IsSerialPortEntry(text, false, first);

    // A strict weak order: irreflexive and asymmetric, or std::sort would misbehave.
    if (NaturalLess(first, first) || NaturalLess(text, text) ||
        (NaturalLess(first, text) && NaturalLess(text, first))) {
        std::abort();
    }

    // Trimming removes only trailing blanks and newlines, and is idempotent.
    const std::string trimmed = TrimLine(text);
    if (trimmed.size() > text.size() || text.substr(0, trimmed.size()) != trimmed ||
        TrimLine(trimmed) != trimmed) {
        std::abort();
    }
    return 0;
}
