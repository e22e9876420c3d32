// The console's hex text conversions on arbitrary operator text.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "../console/shell/hex.h"

namespace {

// What the card layer's hex rule takes between bytes.
bool IsSeparator(char c) {
    return c == ' ' || c == '\t' || c == ':' || c == '-';
}

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    const size_t capacity = data[0] % 40;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

    // Exactly `capacity` bytes on the heap, so a write past the caller's room is caught.
    std::vector<uint8_t> dest(capacity + 1);
    int32_t count = -7;
    const int r = HexStrToBytes(text, dest.data() + 1, capacity, &count);
    if (r == 0) {
        if (count < 0 || static_cast<size_t>(count) > capacity) {
            std::abort();
        }
        // What converted prints back as the same digits, separators removed, upper case.
        std::string digits;
        for (char c : text) {
            if (!IsSeparator(c)) {
                digits += static_cast<char>(c >= 'a' && c <= 'f' ? c - 32 : c);
            }
        }
        if (BytesToHexStr(dest.data() + 1, static_cast<uint32_t>(count)) != digits) {
            std::abort();
        }
    } else if (r != 1 || count != -7) {
        std::abort();
    }

    // The capacity-free form, on the room its callers guarantee, agrees wherever the text fits.
    size_t nonBlank = 0;
    for (char c : text) {
        nonBlank += !IsSeparator(c);
    }
    std::vector<uint8_t> room(nonBlank / 2 + 1);
    int32_t count2 = -7;
    const int r2 = HexStrToBytes(text, room.data(), &count2);
    if (nonBlank / 2 <= capacity && (r2 != r || (r == 0 && count2 != count))) {
        std::abort();
    }

    // HexStrToUInt: 1 exactly when every character is a hex digit; then up to eight digits read
    // as the number they spell.
    uint32_t value = 0;
    const int u = HexStrToUInt(text, &value);
    bool allHex = true;
    for (char c : text) {
        allHex = allHex && IsHexDigit(c);
    }
    if (u != (allHex ? 1 : 0)) {
        std::abort();
    }
    if (allHex && !text.empty() && text.size() <= 8 &&
        value != static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 16))) {
        std::abort();
    }
    return 0;
}
