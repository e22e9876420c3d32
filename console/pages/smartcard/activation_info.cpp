/*
 * Builds one info line from an activation answer by appending a field once its bytes are known to
 * be there. A short Type A answer ends the line at the first missing byte, while the Type B fields
 * are checked one by one. Separately, a bit-rate index and the card type are combined into one
 * parameter byte.
 */
#include "activation_info.h"

#include <algorithm>
#include <cstdio>

namespace {

std::string Format(const char* format, unsigned value) {
    // The format must consume exactly one unsigned value; output beyond 31 characters would be cut
    // off.
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string Hex(const std::uint8_t* bytes, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += Format("%02X", bytes[i]);
    }
    return text;
}

}  // namespace

std::uint8_t BitRateNibble(int index) {
    static constexpr std::uint8_t kNibbles[] = {0x00, 0x50, 0xA0, 0xF0};
    return index >= 0 && index < 4 ? kNibbles[index] : 0x00;
}

std::uint8_t ActivationParameter(int bitRateIndex, bool typeB) {
    // The table values leave the low four bits clear, so the halves do not mix: index 2 with Type
    // B gives 0xA0 | 0x0A = 0xAA.
    return static_cast<std::uint8_t>(BitRateNibble(bitRateIndex) | (typeB ? 0x0A : 0x09));
}

std::string TypeAInfoLine(const TypeACardInfo& card, const std::uint8_t* ats, std::size_t length) {
    std::string line = "Type A; ";
    line += Format("ATQA=%04X; ", card.atqa[0] * 256u + card.atqa[1]);
    line += Format("SAK=%02X; UID=", card.sak);
    // The record holds at most 12 UID bytes whatever its length byte says.
    line += Hex(card.uid, std::min<std::size_t>(card.uidLength, sizeof card.uid));
    line += "; ";
    if (ats == nullptr || length < 2) {
        return line;
    }
    // The low nibble is FSCI; bits 0x10, 0x20 and 0x40 announce TA, TB and TC. For T0=0x68 there
    // is no TA, so TB sits at index 2 and TC at index 3.
    const std::uint8_t t0 = ats[1];
    line += Format("T0=%02x", t0);
    line += Format("(FSCI=%X); ", t0 & 0x0Fu);
    // TA, TB, TC follow T0 in that order, each present one taking the next position.
    std::size_t pos = 2;
    if (t0 & 0x10) {
        if (pos >= length) {
            return line;
        }
        line += Format("TA=%02X; ", ats[pos++]);
    }
    if (t0 & 0x20) {
        if (pos >= length) {
            return line;
        }
        line += Format("TB=%02X", ats[pos]);
        line += Format("(FWI=%X); ", ats[pos] >> 4u);
        ++pos;
    }
    if (t0 & 0x40) {
        if (pos >= length) {
            return line;
        }
        line += Format("TC=%02X; ", ats[pos]);
    }
    return line;
}

std::string TypeBInfoLine(const std::uint8_t* atqb, std::size_t length) {
    std::string line = "Type B; ";
    if (atqb == nullptr) {
        return line;
    }
    if (length >= 5) {
        line += "PUPI=" + Hex(atqb + 1, 4) + "; ";
    }
    if (length >= 12) {
        line += "Protocol Info=" + Hex(atqb + 9, 3) + "; ";
    }
    // FSCI needs only byte 10, so an 11-byte answer shows it although Protocol Info, which ends at
    // byte 11, is left out.
    if (length >= 11) {
        line += Format("FSCI=%X; ", atqb[10] >> 4u);
    }
    if (length >= 12) {
        line += Format("FWI=%X;", atqb[11] >> 4u);
    }
    return line;
}
