// The reader's stored parameter record (RF_DevGetPara / RF_DevSetPara): eight bytes, one field
// each but the last two. The console's device page, the tool and the Python binding name them
// from here (Python keeps a copy that its tests compare with the tool's output).
#pragma once

#include <array>

namespace cards {

inline constexpr int kParameterRecordSize = 8;

// Offsets of the fields in the record.
enum ParameterByte : int {
    kParamBaudCode = 0,  // index of the line rate, 1 4800 ... 6 115200
    kParamAddress = 1,
    kParamWorkMode = 2,
    kParamRequestTime = 3,
    kParamSleepTime = 4,
    kParamOutputStyle = 5,
    kParamElseValue = 6,  // two bytes
};

// The name of each byte, as the tool's options and JSON keys carry them.
inline constexpr std::array<const char*, kParameterRecordSize> kParameterNames = {
    "baud_code",  "address",      "work_mode",    "request_time",
    "sleep_time", "output_style", "else_value_1", "else_value_2"};

}  // namespace cards
