/*
 * Turns the text form of a line setting into a SerialMode and works out wire times from one. The
 * parser cuts the text into exactly four trimmed views, then checks them in order and gives up at
 * the first bad one, so a partly filled mode never reaches the caller. Nothing is kept between
 * calls.
 */
#include "serial_mode.h"

#include <array>

namespace lumarc {
namespace {

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
        s.remove_suffix(1);
    }
    return s;
}

// Ten digits at most cannot overflow the 64-bit sum, so the range check can wait until after the
// loop. A sign or inner blank fails, but leading zeros pass: "08" gives 8.
std::optional<uint32_t> ParseDecimal(std::string_view s, uint32_t max) {
    if (s.empty() || s.size() > 10) {
        return std::nullopt;
    }
    uint64_t value = 0;
    for (char c : s) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    if (value > max) {
        return std::nullopt;
    }
    return static_cast<uint32_t>(value);
}

}  // namespace

std::optional<SerialMode> ParseSerialMode(std::string_view text) {
    std::array<std::string_view, 4> fields;
    size_t n = 0;
    while (true) {
        size_t comma = text.find(',');
        // Tested before the store, so nothing is written past the array. A trailing comma also
        // starts a fifth, empty field: "9600,N,8,1," is refused.
        if (n == fields.size()) {
            return std::nullopt;  // a fifth field
        }
        fields[n++] = Trim(text.substr(0, comma));
        if (comma == std::string_view::npos) {
            break;
        }
        text.remove_prefix(comma + 1);
    }
    if (n != fields.size()) {
        return std::nullopt;
    }

    SerialMode mode;
    auto baud = ParseDecimal(fields[0], 4000000);
    if (!baud || *baud == 0) {
        return std::nullopt;
    }
    mode.baud = *baud;

    if (fields[1].size() != 1) {
        return std::nullopt;
    }
    switch (fields[1][0]) {
        case 'N':
        case 'n':
            mode.parity = Parity::None;
            break;
        case 'E':
        case 'e':
            mode.parity = Parity::Even;
            break;
        case 'O':
        case 'o':
            mode.parity = Parity::Odd;
            break;
        case 'M':
        case 'm':
            mode.parity = Parity::Mark;
            break;
        case 'S':
        case 's':
            mode.parity = Parity::Space;
            break;
        default:
            return std::nullopt;
    }

    auto data = ParseDecimal(fields[2], 8);
    if (!data || *data < 5) {
        return std::nullopt;
    }
    mode.dataBits = static_cast<uint8_t>(*data);

    // Compared as text, so "1.0" and "01" are refused.
    if (fields[3] == "1") {
        mode.stopBits = StopBits::One;
    } else if (fields[3] == "1.5") {
        mode.stopBits = StopBits::OneAndHalf;
    } else if (fields[3] == "2") {
        mode.stopBits = StopBits::Two;
    } else {
        return std::nullopt;
    }
    return mode;
}

uint64_t LineTimeUs(const SerialMode& mode, int32_t count) {
    if (count <= 0 || mode.baud == 0) {
        return 0;
    }
    const uint64_t bits = 1u + mode.dataBits + (mode.parity != Parity::None ? 1u : 0u) +
                          (mode.stopBits == StopBits::One ? 1u : 2u);
    // Adding baud - 1 rounds up: 10 characters at 9600,N,8,1 are 100 bits, 10416.7 us, giving
    // 10417. The 64-bit cast comes first because the product soon outgrows 32 bits.
    return (static_cast<uint64_t>(count) * bits * 1000000u + mode.baud - 1) / mode.baud;
}

}  // namespace lumarc
