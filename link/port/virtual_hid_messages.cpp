/*
 * Decodes a describe answer and a loopback device name, each giving nothing when the form is
 * wrong.
 */
#include "virtual_hid_messages.h"

namespace lumarc {

std::optional<HidDeviceInfo> ParseDescribeAnswer(const std::vector<uint8_t>& answer) {
    if (answer.size() < 5 || answer[0] != 'D') {
        return std::nullopt;
    }
    // The answer carries no path, so that field is not set here.
    HidDeviceInfo info;
    info.vendorId = static_cast<uint32_t>(answer[1] << 8 | answer[2]);
    info.productId = static_cast<uint32_t>(answer[3] << 8 | answer[4]);
    if (answer.size() > 5) {
        info.product = std::string(answer.begin() + 5, answer.end());
    }
    return info;
}

std::optional<uint16_t> VirtualHidTcpPort(const std::string& path) {
    constexpr std::string_view prefix = "tcp/";
    // Five digits at most keep the sum within 32 bits, and refusing a leading zero also rules out
    // port 0. "tcp/65536" passes here and fails the range check below.
    if (path.size() <= prefix.size() || path.size() > prefix.size() + 5 ||
        path.compare(0, prefix.size(), prefix) != 0 || path[prefix.size()] == '0') {
        return std::nullopt;
    }
    uint32_t port = 0;
    for (size_t i = prefix.size(); i < path.size(); ++i) {
        if (path[i] < '0' || path[i] > '9') {
            return std::nullopt;
        }
        port = port * 10 + static_cast<uint32_t>(path[i] - '0');
    }
    if (port > 0xFFFF) {
        return std::nullopt;
    }
    return static_cast<uint16_t>(port);
}

}  // namespace lumarc
