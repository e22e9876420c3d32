/*
 * Converts between numbers and the text of the memory-card pages, and computes where page boxes
 * go, using only the standard library. The functions share no state. The two parsers differ on bad
 * input: one stops reading and saturates, the other refuses the whole text.
 */
#include "memory_text.h"

#include <cctype>
#include <cstdio>
#include <limits>

namespace memory {

std::string FormatValueHex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(value));
    return text;
}

// The cast reads the top bit as a sign: 80000000 gives "-2147483648", whose 11 characters and
// terminator fit the buffer.
std::string FormatValueDec(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", static_cast<int>(static_cast<int32_t>(value)));
    return text;
}

std::string FormatOperandHex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(value));
    return text;
}

// " -12ab" gives -12, but "- 5" gives 0 because no blank may follow the sign.
int32_t ParseSignedDecimal(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Accumulate the magnitude with a ceiling just past the range, so long inputs cannot overflow.
    constexpr int64_t kCeiling = int64_t{std::numeric_limits<int32_t>::max()} + 1;
    int64_t magnitude = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        magnitude = magnitude * 10 + (text[i] - '0');
        // Capping after each digit keeps the next multiplication well inside 64 bits. The cap is
        // 2^31, so that -2147483648 stays exact while +2147483648 becomes 2147483647.
        if (magnitude > kCeiling) {
            magnitude = kCeiling;
        }
    }
    if (negative) {
        return static_cast<int32_t>(-magnitude);  // -2^31 at most
    }
    return magnitude >= kCeiling ? std::numeric_limits<int32_t>::max()
                                 : static_cast<int32_t>(magnitude);
}

std::optional<int> ParseNumberInRange(std::string_view text, int low, int high) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
        text.remove_prefix(1);
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.remove_suffix(1);
    }
    // Nine digits reach at most 999999999, so the int below cannot overflow. Leading zeros count
    // towards the limit.
    if (text.empty() || text.size() > 9) {
        return std::nullopt;
    }
    int value = 0;
    for (char c : text) {
        // Signs are refused as well, so "+5" and "-1" give no number.
        if (!std::isdigit(static_cast<unsigned char>(c))) {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    if (value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

std::string DefaultKeyText(const char* setting) {
    if (setting != nullptr) {
        const std::string_view key(setting);
        bool valid = key.size() == 12;
        for (char c : key) {
            valid = valid && std::isxdigit(static_cast<unsigned char>(c));
        }
        if (valid) {
            std::string upper(key);
            for (char& c : upper) {
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            }
            return upper;
        }
    }
    return "FFFFFFFFFFFF";
}

// With uidTop 60, uidRight 200 and page 3, the label is at (260, 112) and its box at (325, 109).
// The extra 3 pixels lower the label within the row.
PixelRect UltralightLabelRect(int uidTop, int uidRight, int page) {
    return {uidRight + 60, uidTop - 20 + 23 * page + 3, 60, 20};
}

PixelRect UltralightBoxRect(int uidTop, int uidRight, int page) {
    return {uidRight + 125, uidTop - 20 + 23 * page, 160, 20};
}

}  // namespace memory
