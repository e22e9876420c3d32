// Serial line settings and the parser of their text form, for example "9600,N,8,1".
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace lumarc {

enum class Parity : uint8_t { None, Even, Odd, Mark, Space };
enum class StopBits : uint8_t { One, OneAndHalf, Two };

struct SerialMode {
    uint32_t baud = 0;
    Parity parity = Parity::None;
    uint8_t dataBits = 8;
    StopBits stopBits = StopBits::One;

    bool operator==(const SerialMode&) const = default;
};

// Parses "baud,parity,data,stop": baud a positive decimal number, parity one of N E O M S
// (either case), data bits 5 to 8, stop bits 1, 1.5 or 2. Blanks around a field are allowed.
// Anything else gives nothing.
std::optional<SerialMode> ParseSerialMode(std::string_view text);

// Time the line takes to carry `count` characters under `mode`, in microseconds, rounded up:
// start bit, data bits, parity bit, stop bits (1.5 counted as 2). 0 when unknown.
uint64_t LineTimeUs(const SerialMode& mode, int32_t count);

}  // namespace lumarc
