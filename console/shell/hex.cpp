/*
 * Converts between hex text and binary values. The byte overloads defined here all end in the
 * capacity-checked one, which parses the whole text before it writes; HexStrToUInt works on its
 * own, digit by digit, and accepts no separators.
 */
#include "hex.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "hex_text.h"

namespace {

// Value of an upper-case hex digit, -1 for anything else. Bytes of multi-byte UTF-8
// characters are all >= 0x80 and therefore never digits, blanks or letters here.
int UpperDigit(unsigned char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

int AnyDigit(unsigned char c) {
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return UpperDigit(c);
}

}  // namespace

int HexStrToBytes(std::string text, uint8_t* dest, int32_t* count) {
    // SIZE_MAX switches the capacity check off.
    return HexStrToBytes(std::move(text), dest, SIZE_MAX, count);
}

int HexStrToBytes(std::string text, uint8_t* dest, std::size_t capacity, int32_t* count) {
    // One parsing rule for operator text everywhere: the card library's.
    const std::optional<std::vector<uint8_t>> bytes = cards::ParseHex(text);
    if (!bytes || bytes->empty() || bytes->size() > capacity) {
        return 1;
    }
    std::copy(bytes->begin(), bytes->end(), dest);
    *count = static_cast<int32_t>(bytes->size());
    return 0;
}

int HexStrToBytes(const QString& text, uint8_t* dest, std::size_t capacity, int32_t* count) {
    return HexStrToBytes(text.toStdString(), dest, capacity, count);
}

std::string BytesToHexStr(const uint8_t* bytes, uint32_t count) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    if (bytes == nullptr) {
        return out;
    }
    out.reserve(static_cast<std::size_t>(count) * 2);
    for (uint32_t i = 0; i < count; ++i) {
        // The high half goes first: 0x3A gives "3A".
        out.push_back(kDigits[bytes[i] >> 4]);
        out.push_back(kDigits[bytes[i] & 0x0F]);
    }
    return out;
}

int HexStrToUInt(std::string text, uint32_t* value) {
    *value = 0;
    const std::size_t length = text.size();
    for (std::size_t i = 0; i < length; ++i) {
        const int digit = AnyDigit(static_cast<unsigned char>(text[i]));
        if (digit < 0) {
            // "1G" ends here with 0x10 already in the value, so callers must test the result
            // first.
            return 0;
        }
        // "1A2" uses shifts 8, 4 and 0. In a nine-digit text the first digit gets 32 % 32 = 0 and
        // is ORed onto the last; the modulo also keeps the shift below the type's width, where
        // shifting is defined.
        const unsigned shift = static_cast<unsigned>((4 * (length - 1 - i)) % 32);
        *value |= static_cast<uint32_t>(digit) << shift;
    }
    return 1;
}
