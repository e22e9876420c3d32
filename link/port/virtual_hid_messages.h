// The messages of a virtual HID device, the same on every platform and transport:
//   D                          -> D vid(2, BE) pid(2, BE) product(UTF-8, rest)
//   O report...                -> O status(0 accepted)
//   I reportId maxLength(2,BE) -> I status(0 delivered) report...(report ID first)
// A SOCK_SEQPACKET socket carries one message per packet. A TCP connection (the form wine can
// reach) is a byte stream, so there each message goes with its length before it, 2 bytes
// big-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "enumerate.h"

namespace lumarc {

// The largest answer a client takes: kind, status and a 2560-byte report, with room to spare.
inline constexpr size_t kMaxVirtualHidAnswer = 4096;

// Parses the answer to D into ids and product string (none when empty).
std::optional<HidDeviceInfo> ParseDescribeAnswer(const std::vector<uint8_t>& answer);

// A virtual HID device on the loopback interface is named "tcp/PORT" (PORT 1 to 65535, decimal,
// no sign or blanks): its port, or nothing when `path` is not of that form.
std::optional<uint16_t> VirtualHidTcpPort(const std::string& path);

// The length prefix of one message on a TCP connection.
inline constexpr size_t kTcpLengthBytes = 2;

}  // namespace lumarc
