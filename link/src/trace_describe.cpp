// A trace line in words: which export a frame belongs to, its data, and what the status means.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "../commands/command_codes.h"
#include "c_text.h"
#include "frames.h"
#include "lumarc_trace.h"
#include "status_table.h"

namespace {

// First data byte of a kParameters request; it tells the two exports sharing that command apart.
constexpr uint32_t kParameterRead = 0x00;
constexpr uint32_t kParameterWrite = 0x01;

// "-" stands for a frame without bytes and succeeds with `bytes` left empty. After a failure
// `bytes` may hold the pairs read so far, so the caller must discard it.
bool ParseHex(const std::string& text, std::vector<uint8_t>& bytes) {
    if (text == "-") {
        return true;
    }
    if (text.size() % 2 != 0) {
        return false;
    }
    for (size_t i = 0; i < text.size(); i += 2) {
        unsigned value = 0;
        // sscanf alone would accept a sign such as "+5" as a pair; the two strchr tests insist on
        // a hex digit in both places.
        if (std::sscanf(text.c_str() + i, "%2X", &value) != 1 ||
            std::strchr("0123456789ABCDEFabcdef", text[i]) == nullptr ||
            std::strchr("0123456789ABCDEFabcdef", text[i + 1]) == nullptr) {
            return false;
        }
        bytes.push_back(static_cast<uint8_t>(value));
    }
    return true;
}

std::string Hex(const uint8_t* bytes, size_t count) {
    std::string text;
    char pair[4];
    for (size_t i = 0; i < count; ++i) {
        std::snprintf(pair, sizeof pair, i == 0 ? "%02X" : " %02X", bytes[i]);
        text += pair;
    }
    return text;
}

// Two digits are a minimum, so a two-byte code such as 0x0112 prints in full.
std::string Named(uint32_t code) {
    const char* name = lumarc::command::NameOf(code);
    char unknown[32];
    std::snprintf(unknown, sizeof unknown, "command 0x%02X", code);
    return name != nullptr ? name : unknown;
}

std::string WithData(std::string text, const uint8_t* data, size_t count) {
    if (count > 0) {
        text += ": " + Hex(data, count);
    }
    return text;
}

// The size test comes first so that memcmp never reads past the end. It also guarantees
// DescribeProtocol2() that `at` lies within `bytes`.
bool StartsWithPreamble(const std::vector<uint8_t>& bytes, size_t at) {
    return bytes.size() >= at + sizeof lumarc::kProtocol2Preamble &&
           std::memcmp(bytes.data() + at, lumarc::kProtocol2Preamble,
                       sizeof lumarc::kProtocol2Preamble) == 0;
}

// A protocol 2 frame from its preamble: a request names its command, a reply its SW3.
std::string DescribeProtocol2(const std::vector<uint8_t>& bytes, size_t at, bool request) {
    const uint8_t* f = bytes.data() + at;
    const size_t available = bytes.size() - at;
    // Preamble, LEN and two more bytes make 9, enough to read up to f[8].
    if (available < 9) {
        return "part of a frame (" + std::to_string(available) + " bytes)";
    }
    const size_t len = static_cast<size_t>(f[5] << 8 | f[6]);
    // Seven bytes precede what LEN counts. A request with 2 data bytes has LEN 5 and is 12 bytes
    // long: 5 + 2 + CMD + PARA + 2 + XOR. Longer input is accepted and the surplus, such as report
    // padding, ignored.
    const size_t whole = 7 + len;
    if (available < whole || len < (request ? 3u : 4u)) {
        return "part of a frame (" + std::to_string(available) + " bytes)";
    }
    if (request) {
        // The two bytes form one code, high byte first, with 0xF0 counted as 0: F0 12 gives
        // 0x0012, while 01 12 gives 0x0112.
        const uint32_t code = static_cast<uint32_t>((f[7] == 0xF0 ? 0 : f[7]) << 8 | f[8]);
        return WithData(Named(code), f + 9, len - 3);
    }
    // The reply holds no command code, so SW3 is shown instead. Reading f[9] is covered by the
    // check for a LEN of at least 4.
    char sw3[32];
    std::snprintf(sw3, sizeof sw3, "reply SW3 0x%02X", f[9]);
    return WithData(sw3, f + 10, len - 4);
}

// A protocol 1 frame at the start of `bytes`: a request names its command; a reply echoes it on
// success and carries command XOR 0xFF and the reader's status on failure.
std::string DescribeProtocol1(const std::vector<uint8_t>& bytes, bool request) {
    if (bytes.size() < 5) {
        return "part of a frame (" + std::to_string(bytes.size()) + " bytes)";
    }
    const size_t len = static_cast<size_t>(bytes[0] << 8 | bytes[1]);
    // LEN 6 means 7 bytes in all, 2 of them data. A LEN below 4 would make the subtraction for
    // `count` wrap around.
    if (len < 4 || bytes.size() < len + 1) {
        return "part of a frame (" + std::to_string(bytes.size()) + " bytes)";
    }
    const uint8_t command = bytes[3];
    const uint8_t* data = bytes.data() + 4;
    const size_t count = len - 4;
    if (request) {
        std::string name = Named(command);
        if (command == lumarc::command::kParameters && count > 0 &&
            (data[0] == kParameterRead || data[0] == kParameterWrite)) {
            name = data[0] == kParameterRead ? "RF_DevGetPara" : "RF_DevSetPara";
        }
        return WithData(name, data, count);
    }
    // A refused 0x20 comes back as 0xDF. The echoed byte is tried as a command first, so a code
    // with a name of its own is read as success even if its complement is named too. The status is
    // data[0], hence the count test.
    if (lumarc::command::NameOf(command) == nullptr &&
        lumarc::command::NameOf(command ^ 0xFFu) != nullptr && count > 0) {
        char failed[48];
        std::snprintf(failed, sizeof failed, " failed, reader status 0x%02X", data[0]);
        return Named(command ^ 0xFFu) + failed;
    }
    return WithData(Named(command), data, count);
}

std::string Describe(const std::string& line, bool& ok) {
    std::istringstream in(line);
    std::string micros, direction, device, bytesText, statusText, extra;
    // Exactly five fields are required: a sixth, a non-digit in the time or a status not shaped
    // like 0x0000 rejects the line.
    ok = static_cast<bool>(in >> micros >> direction >> device >> bytesText >> statusText) &&
         !(in >> extra) && micros.find_first_not_of("0123456789") == std::string::npos &&
         statusText.size() == 6 && statusText.rfind("0x", 0) == 0;
    uint32_t status = 0;
    ok = ok && std::sscanf(statusText.c_str() + 2, "%4X", &status) == 1;
    if (!ok) {
        return {};
    }
    const lumarc::StatusEntry entry = lumarc::DescribeStatus(status);
    const std::string outcome =
        " -> " + statusText + " " + (entry.name != nullptr ? entry.name : std::string(entry.text));
    // Clock and event lines are settled before ParseHex(), because their fourth field is not hex.
    if (direction == "clock") {
        return "clock: " + bytesText + " us since 1970";
    }
    if (direction == "open" || direction == "close" || direction == "scan") {
        std::string reason = bytesText;
        for (char& c : reason) {
            // Undoes the blank replacement made when the event was traced; an underscore that was
            // in the reason from the start becomes a blank too.
            c = c == '_' ? ' ' : c;
        }
        return direction + " " + reason + outcome;
    }
    std::vector<uint8_t> bytes;
    if (!ParseHex(bytesText, bytes)) {
        ok = false;
        return {};
    }
    // Dropped bytes need not form a frame, so only their number is given.
    if (direction == "drop") {
        return "drop " + std::to_string(bytes.size()) + " late bytes" + outcome;
    }
    if (direction != "tx" && direction != "rx") {
        ok = false;
        return {};
    }
    const bool request = direction == "tx";
    std::string frame;
    // The two preamble tests cannot both match: byte 3 would have to be 0xAA for offset 1 and 0x96
    // for offset 0. Whatever has no preamble is read as protocol 1.
    if (bytes.empty()) {
        frame = "nothing";
    } else if (StartsWithPreamble(bytes, 1)) {  // behind an HID report ID
        frame = DescribeProtocol2(bytes, 1, request);
    } else if (StartsWithPreamble(bytes, 0)) {
        frame = DescribeProtocol2(bytes, 0, request);
    } else {
        frame = DescribeProtocol1(bytes, request);
    }
    return direction + " " + frame + outcome;
}

}  // namespace

// Returns the length of the whole description, whatever `size` is, so a caller can compare the two
// to detect a short buffer. A null or malformed line gives -1 and leaves `text` untouched.
extern "C" LUMARC_API int32_t lumarc_trace_describe(const char* line, char* text, uint32_t size) {
    if (line == nullptr) {
        return -1;
    }
    bool ok = false;
    const std::string described = Describe(line, ok);
    if (!ok) {
        return -1;
    }
    lumarc::CopyText(text, size, described);
    return static_cast<int32_t>(described.size());
}
