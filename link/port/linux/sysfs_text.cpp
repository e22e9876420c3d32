/*
 * Picks values out of uevent text, splits an id triple into numbers, judges tty entries and orders
 * device names. What UeventValue returns can go straight to ParseHidId, because TrimLine has
 * already cut the line end that ParseHex would reject. Malformed ids give nothing rather than a
 * partial result, and no state is kept between calls.
 */
#include "sysfs_text.h"

namespace lumarc::linux_port {
namespace {

std::optional<uint32_t> ParseHex(std::string_view s) {
    // Eight digits fill 32 bits, so the shift below cannot lose any. "0483" builds up as 0, 4,
    // 0x48, 0x483.
    if (s.empty() || s.size() > 8) {
        return std::nullopt;
    }
    uint32_t value = 0;
    for (char c : s) {
        uint32_t digit;
        if (c >= '0' && c <= '9') {
            digit = static_cast<uint32_t>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<uint32_t>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<uint32_t>(c - 'A' + 10);
        } else {
            return std::nullopt;
        }
        value = value << 4 | digit;
    }
    return value;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

std::optional<std::string> UeventValue(std::string_view uevent, std::string_view key) {
    while (!uevent.empty()) {
        size_t end = uevent.find('\n');
        std::string_view line = uevent.substr(0, end);
        uevent = end == std::string_view::npos ? std::string_view{} : uevent.substr(end + 1);
        // The '=' must follow the key at once, or HID would match a HID_ID line. The length test
        // comes first to keep that index in range; the first match wins.
        if (line.size() > key.size() && line.substr(0, key.size()) == key &&
            line[key.size()] == '=') {
            return TrimLine(line.substr(key.size() + 1));
        }
    }
    return std::nullopt;
}

std::optional<HidIds> ParseHidId(std::string_view value) {
    size_t first = value.find(':');
    if (first == std::string_view::npos) {
        return std::nullopt;
    }
    size_t second = value.find(':', first + 1);
    if (second == std::string_view::npos) {
        return std::nullopt;
    }
    auto bus = ParseHex(value.substr(0, first));
    auto vendor = ParseHex(value.substr(first + 1, second - first - 1));
    // Takes all that is left, so a third colon makes ParseHex fail and the whole value is refused.
    auto product = ParseHex(value.substr(second + 1));
    if (!bus || !vendor || !product) {
        return std::nullopt;
    }
    return HidIds{*bus, *vendor, *product};
}

bool IsSerialPortEntry(std::string_view name, bool hasDevice, std::string_view typeText) {
    if (!hasDevice) {
        return false;
    }
    // The digit test keeps names like ttySAC0 out of the type rule; for those, hardware behind the
    // entry is enough.
    if (name.substr(0, 4) == "ttyS" && name.size() > 4 && IsDigit(name[4])) {
        std::string type = TrimLine(typeText);
        return !type.empty() && type != "0";
    }
    return true;
}

bool NaturalLess(std::string_view a, std::string_view b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            size_t ie = i, je = j;
            while (ie < a.size() && IsDigit(a[ie]))
                ++ie;
            while (je < b.size() && IsDigit(b[je]))
                ++je;
            // Digit runs compare as numbers without conversion, so length cannot overflow: zeros
            // are stripped down to one digit, then the shorter run is smaller, as 2 is before 10.
            std::string_view na = a.substr(i, ie - i), nb = b.substr(j, je - j);
            while (na.size() > 1 && na[0] == '0')
                na.remove_prefix(1);
            while (nb.size() > 1 && nb[0] == '0')
                nb.remove_prefix(1);
            if (na.size() != nb.size()) {
                return na.size() < nb.size();
            }
            if (na != nb) {
                return na < nb;
            }
            i = ie;
            j = je;
            continue;
        }
        if (a[i] != b[j]) {
            return a[i] < b[j];
        }
        ++i;
        ++j;
    }
    // One name has run out. The remainders are compared, not the full sizes, since skipped zeros
    // may have moved `i` and `j` apart.
    if (a.size() - i != b.size() - j) {
        return a.size() - i < b.size() - j;
    }
    return a < b;  // equal up to leading zeros: any fixed order
}

std::string TrimLine(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' ||
                             text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return std::string(text);
}

}  // namespace lumarc::linux_port
