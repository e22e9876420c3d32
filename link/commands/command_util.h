// Small helpers shared by the command exports.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "../src/exchange.h"
#include "../src/link.h"
#include "lumarc.h"

namespace lumarc {

// What an export returns before it builds a request: the connection's state first (a caller who
// is not connected learns that, whatever the arguments), then RF_ERR_LENGTH for a required
// pointer that is null, or a count or a block, page or AFI/DSFID value above 255. RF_OK to go on.
// Those are checked in their full 32 bits before LowByte narrows them: a count or a block
// number of 260 must never travel as 4. Codes whose meaning is the reader's (modes, key type,
// LED pattern, reset indexes) keep the low 8 bits.
inline uint32_t CheckCall(std::initializer_list<const void*> required,
                          std::initializer_list<uint32_t> bytes = {}) {
    if (const uint32_t link = LinkStatus(); link != RF_OK) {
        return link;
    }
    for (const void* pointer : required) {
        if (pointer == nullptr) {
            return RF_ERR_LENGTH;
        }
    }
    for (const uint32_t value : bytes) {
        if (value > 0xFFu) {
            return RF_ERR_LENGTH;
        }
    }
    return RF_OK;
}

// Time-outs by command family; only the serial routine uses them.
inline constexpr int32_t kControlTimeoutMs = 100;
inline constexpr int32_t kCardTimeoutMs = 200;
inline constexpr int32_t kApduTimeoutMs = 400;
inline constexpr int32_t kIdCardDataTimeoutMs = 2000;

// Byte-sized arguments arrive as 32-bit values; counts and numbers CheckCall has refused above
// 255, of codes only the low 8 bits travel.
inline uint8_t LowByte(uint32_t value) {
    return static_cast<uint8_t>(value & 0xFFu);
}
inline uint8_t LowByte(int32_t value) {
    return LowByte(static_cast<uint32_t>(value));
}

// Values travel least significant byte first whatever the host order.
inline void PutLittleEndian32(uint8_t* out, int32_t value) {
    const auto bits = static_cast<uint32_t>(value);
    out[0] = static_cast<uint8_t>(bits);
    out[1] = static_cast<uint8_t>(bits >> 8);
    out[2] = static_cast<uint8_t>(bits >> 16);
    out[3] = static_cast<uint8_t>(bits >> 24);
}

inline int32_t GetLittleEndian32(const uint8_t* in) {
    const uint32_t bits = static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8 |
                          static_cast<uint32_t>(in[2]) << 16 | static_cast<uint32_t>(in[3]) << 24;
    return static_cast<int32_t>(bits);
}

}  // namespace lumarc
