// Text rules of the memory-card pages that need no window: value and operand radix conversion,
// page and block number parsing, and where the Ultralight page boxes go.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace memory {

// A value as eight upper-case hex digits, zero-padded ("0000000A").
std::string FormatValueHex(uint32_t value);

// A value as a signed decimal number: FFFFFFFF gives "-1".
std::string FormatValueDec(uint32_t value);

// An operand as upper-case hex without padding: 255 gives "FF".
std::string FormatOperandHex(uint32_t value);

// Reads a signed decimal number the way the C library's atoi-family does: leading white space and
// one sign allowed, reading stops at the first other character, no digits reads as 0. Values
// beyond the signed 32-bit range saturate at its limits.
int32_t ParseSignedDecimal(std::string_view text);

// A whole text that is a decimal number in [low, high], blanks around it allowed.
std::optional<int> ParseNumberInRange(std::string_view text, int low, int high);

// The factory transport key of MIFARE One cards unless `setting` holds another valid key of
// twelve hex digits.
std::string DefaultKeyText(const char* setting);

struct PixelRect {
    int x, y, width, height;
    bool operator==(const PixelRect&) const = default;
};

// Ultralight page label and page box i, placed from the UID box's left/top/right edges (pixels;
// `uidRight` is the first column past the box). Rows are 23 pixels apart.
PixelRect UltralightLabelRect(int uidTop, int uidRight, int page);
PixelRect UltralightBoxRect(int uidTop, int uidRight, int page);

}  // namespace memory
