// Client side of a virtual HID device: one SOCK_SEQPACKET message per request and per answer.
//   D                          -> D vid(2, BE) pid(2, BE) product(UTF-8, rest)
//   O report...                -> O status(0 accepted)
//   I reportId maxLength(2,BE) -> I status(0 delivered) report...(report ID first)
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "../enumerate.h"

namespace lumarc::linux_port {

// Connects to the socket at `path`; -1 when that fails.
int ConnectVirtualHid(const std::string& path);

// Discards answers left over from a request that timed out, so they cannot pass for the next.
void DrainVirtualHid(int fd);

// Sends `request` and waits up to `timeoutMs` for the answer of the same kind; the answer
// (kind byte included) or nothing on failure, time-out or hang-up.
std::optional<std::vector<uint8_t>> AskVirtualHid(int fd, const std::vector<uint8_t>& request,
                                                  uint32_t timeoutMs);

// Parses the answer to D into ids and product string (none when empty).
std::optional<HidDeviceInfo> ParseDescribeAnswer(const std::vector<uint8_t>& answer);

// Connects, asks D, closes. Nothing when the device does not answer in time.
std::optional<HidDeviceInfo> DescribeVirtualHid(const std::string& path, uint32_t timeoutMs);

}  // namespace lumarc::linux_port
