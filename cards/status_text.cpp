#include "status_text.h"

#include <cstdio>

#include "card_ops.h"

namespace cards {

const char* StatusText(std::uint32_t status) {
    switch (status) {
        case 0x0000:
            return "SUCCESS";
        case 0x0001:
            return "FAILURE";
        case 0x00FF:
            return "Not find any Card!";
        case 0x1000:
            return "Check device is connected!";
        case 0x1001:
            return "Device connected error!";
        case 0x1002:
            return "Device port error!";
        case 0x1003:
            return "Protocol select error!";
        case 0x1004:
            return "Communication over time!";
        case 0x1005:
            return "Communication verify error!";
        case 0x1006:
            return "Communication length error!";
        case 0x1007:
            return "Communication command error!";
        case kStatusCancelled:
            return "Cancelled";
        case kStatusWrongCard:
            return "Wrong card";
        case kStatusRefused:
            return "Refused";
        default:
            return "Unknow error!";
    }
}

std::string StatusLine(std::uint32_t status) {
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "0x%04X: ", status);
    return prefix + std::string(StatusText(status));
}

}  // namespace cards
