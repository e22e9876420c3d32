// Serial port names as the registry gives them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lumarc::win_port {

// The port name a SERIALCOMM value holds ("COM3"), trimmed of blanks; nothing when it is empty
// or holds characters no port name has (a path separator, a control character).
std::optional<std::string> PortNameFromRegistry(std::string_view data);

// Natural order: "COM2" before "COM10"; names without a number in plain order.
bool PortNameLess(const std::string& a, const std::string& b);

}  // namespace lumarc::win_port
