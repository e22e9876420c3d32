// The serial mode text parser ("9600,N,8,1") on arbitrary text: what it accepts is in range, and
// writing it back gives text that parses to the same settings.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "../link/port/serial_mode.h"

using lumarc::Parity;
using lumarc::StopBits;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto mode = lumarc::ParseSerialMode(text);
    if (!mode) {
        return 0;
    }
    if (mode->baud == 0 || mode->dataBits < 5 || mode->dataBits > 8) {
        std::abort();
    }
    static constexpr char kParity[] = {'N', 'E', 'O', 'M', 'S'};
    const char* stop = mode->stopBits == StopBits::One          ? "1"
                       : mode->stopBits == StopBits::OneAndHalf ? "1.5"
                                                                : "2";
    char again[64];
    std::snprintf(again, sizeof again, "%u,%c,%u,%s", mode->baud,
                  kParity[static_cast<int>(mode->parity)], unsigned{mode->dataBits}, stop);
    const auto back = lumarc::ParseSerialMode(again);
    if (!back || !(*back == *mode)) {
        std::abort();
    }
    return 0;
}
