/*
 * Converts between what the reader library returns or takes and what the device settings page
 * shows, keeping no state between calls. The parameter record passes through DecodeParameters on a
 * read and EncodeParameters on a write; both use the same byte offsets, so a layout change has to
 * reach both. Device entries go through OrderDevices, which has ClassifyDevice set the kind of
 * each and then sorts by it. CardRequestLine runs on the card request's worker thread, so it must
 * stay free of shared data.
 */
#include "pages/device/device_logic.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "shell/hex.h"

namespace {

// Converts one hex box into its field of `capacity` bytes. All or nothing: text with a bad digit
// or more digits than the field holds leaves the field as it was.
bool ConvertField(const std::string& text, uint8_t* field, std::size_t capacity) {
    // The text is converted here first, so a failure part-way leaves the field untouched. The
    // capacity passed in must not exceed the record size.
    uint8_t bytes[device::kParameterRecordSize];
    int32_t count = 0;
    if (HexStrToBytes(text, bytes, capacity, &count) != 0)
        return false;
    // Copies the converted bytes and no more: one byte for a two-byte field leaves the second byte
    // as it was.
    std::memcpy(field, bytes, static_cast<std::size_t>(count));
    return true;
}

std::string Hex(const uint8_t* bytes, std::size_t count) {
    return BytesToHexStr(bytes, static_cast<uint32_t>(count));
}

}  // namespace

namespace device {

ParameterFields DecodeParameters(const ParameterRecord& record) {
    ParameterFields fields;
    // A rate byte of 9 becomes index 0, which EncodeParameters refuses, so a rate has to be chosen
    // before such a record can be written back.
    fields.rate = record[cards::kParamBaudCode] <= 6 ? record[cards::kParamBaudCode] : 0;
    fields.address = Hex(&record[cards::kParamAddress], 1);
    // The low three bits decide: 0x0A gives 2, "NormalRequest", while 0x05 gives 5, past the four
    // entries, and ends as -1.
    const int mode = record[cards::kParamWorkMode] & 7;
    fields.workMode = mode < static_cast<int>(kWorkModes.size()) ? mode : -1;
    fields.outStyle = record[cards::kParamOutputStyle] <= 8 ? record[cards::kParamOutputStyle] : 0;
    fields.requestTime = Hex(&record[cards::kParamRequestTime], 1);
    fields.sleepTime = Hex(&record[cards::kParamSleepTime], 1);
    fields.elseValue = Hex(&record[cards::kParamElseValue], 2);
    return fields;
}

EncodedParameters EncodeParameters(const ParameterFields& fields) {
    EncodedParameters out;
    ParameterRecord& r = out.record;

    // The first failed check returns with the record partly filled, so the record counts only when
    // error is null.
    if (fields.rate < 1 || fields.rate > 6) {
        out.error = kRateError;
        return out;
    }
    r[cards::kParamBaudCode] = static_cast<uint8_t>(fields.rate);
    if (!ConvertField(fields.address, &r[cards::kParamAddress], 1)) {
        out.error = kAddressError;
        return out;
    }
    // Index 3, "UnknowMode", can be shown after a read but is refused for writing.
    if (fields.workMode < 0 || fields.workMode > 2) {
        out.error = kModeError;
        return out;
    }
    r[cards::kParamWorkMode] = static_cast<uint8_t>(fields.workMode);
    // No selection is not an error here; it is written as 0xFF.
    r[cards::kParamOutputStyle] =
        fields.outStyle < 0 ? 0xFF : static_cast<uint8_t>(fields.outStyle);
    if (!ConvertField(fields.requestTime, &r[cards::kParamRequestTime], 1)) {
        out.error = kRequestTimeError;
        return out;
    }
    if (!ConvertField(fields.sleepTime, &r[cards::kParamSleepTime], 1)) {
        out.error = kSleepTimeError;
        return out;
    }
    // The else value is optional: bad text leaves it zero.
    (void)ConvertField(fields.elseValue, &r[cards::kParamElseValue], 2);
    return out;
}

// A tick state sets at most one bit of its LED's pair. Beep with red on, green off and pattern
// index 3 gives control 0x41 and pattern 3.
BeepLed ComposeBeepLed(bool beep, Tick red, Tick green, int patternIndex) {
    BeepLed out;
    if (beep)
        out.control |= 0x40;
    if (red == Tick::On)
        out.control |= 0x01;
    if (red == Tick::Third)
        out.control |= 0x02;
    if (green == Tick::On)
        out.control |= 0x04;
    if (green == Tick::Third)
        out.control |= 0x08;
    if (patternIndex >= 0 && patternIndex < static_cast<int>(kBeepPatternBytes.size())) {
        out.pattern = kBeepPatternBytes[patternIndex];
    }
    return out;
}

std::string TransceiveLine(uint32_t status, const uint8_t* reply, int32_t replyLength) {
    if (status == 0) {
        // A negative length counts as an empty reply; cast directly, it would become a huge size.
        return Hex(reply, replyLength > 0 ? static_cast<std::size_t>(replyLength) : 0);
    }
    char line[32];
    std::snprintf(line, sizeof line, "Err:%02x", static_cast<unsigned>(status));
    return line;
}

std::string CardRequestLine(uint32_t status, const TypeACardInfo& info) {
    if (status == 0) {
        char line[64];
        std::snprintf(line, sizeof line, "UID:%02X%02X%02X%02X; ATQA=%02X%02X; SAK=%02X;",
                      info.uid[0], info.uid[1], info.uid[2], info.uid[3], info.atqa[0],
                      info.atqa[1], info.sak);
        return line;
    }
    char line[48];
    std::snprintf(line, sizeof line, "%s (0x%04X)",
                  status == RF_NO_CARD ? "Not Find Card!" : "Unknow Error!",
                  static_cast<unsigned>(status));
    return line;
}

DeviceKind ClassifyDevice(const DeviceEntry& entry, std::string_view serialEnv,
                          std::string_view hidEnv) {
    // Compares whole list items, so "/dev/a" does not match "/dev/ab". The last item has no colon,
    // and substr then takes the rest of the list.
    const auto listed = [&entry](std::string_view list) {
        while (!list.empty()) {
            const std::size_t colon = list.find(':');
            if (list.substr(0, colon) == entry.path) {
                return true;
            }
            if (colon == std::string_view::npos) {
                break;
            }
            list.remove_prefix(colon + 1);
        }
        return false;
    };
    // An empty path is kept out because it would match an empty item, as in "a::b". This test
    // precedes the HID one so that a listed HID device counts as virtual.
    if (!entry.path.empty() && listed(entry.type == RF_DEV_HID ? hidEnv : serialEnv)) {
        return DeviceKind::Virtual;
    }
    if (entry.type == RF_DEV_HID) {
        return DeviceKind::LikelyReader;
    }
    const std::string_view path = entry.path;
    const bool usbSerial = path.find("ttyUSB") != std::string_view::npos ||
                           path.find("ttyACM") != std::string_view::npos;
    return usbSerial ? DeviceKind::LikelyReader : DeviceKind::Other;
}

std::vector<DeviceEntry> OrderDevices(std::vector<DeviceEntry> entries, std::string_view serialEnv,
                                      std::string_view hidEnv) {
    for (DeviceEntry& entry : entries) {
        entry.kind = ClassifyDevice(entry, serialEnv, hidEnv);
    }
    // The sort relies on the numeric order of DeviceKind's values, so reordering that enum
    // reorders the page's list.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const DeviceEntry& a, const DeviceEntry& b) { return a.kind < b.kind; });
    return entries;
}

std::string InfoText(const uint8_t* buffer, std::size_t size) {
    const void* zero = std::memchr(buffer, 0, size);
    const std::size_t length =
        zero != nullptr ? static_cast<std::size_t>(static_cast<const uint8_t*>(zero) - buffer)
                        : size;
    return std::string(reinterpret_cast<const char*>(buffer), length);
}

}  // namespace device
