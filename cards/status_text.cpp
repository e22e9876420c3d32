#include "status_text.h"

#include <cstdio>

#include "card_ops.h"
#include "lumarc_device.h"

namespace cards {

const char* StatusText(std::uint32_t status) {
    // The operations' own codes lie outside the library's range; everything else is its table.
    switch (status) {
        case kStatusCancelled:
            return "Cancelled";
        case kStatusWrongCard:
            return "Wrong card";
        case kStatusRefused:
            return "Refused";
        default:
            return lumarc_status_text(status);
    }
}

std::string StatusLine(std::uint32_t status) {
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "0x%04X: ", status);
    return prefix + std::string(StatusText(status));
}

}  // namespace cards
