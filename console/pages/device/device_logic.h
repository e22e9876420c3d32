// What the device settings page computes without touching a widget or the reader: the list
// contents, the reader parameter record in and out of the page's fields, the beep/LED bytes and
// the log lines of the command test group.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lumarc.h"
#include "reader_parameters.h"

// Marks texts the console translates; this file builds without Qt too.
#ifndef QT_TRANSLATE_NOOP
#define QT_TRANSLATE_NOOP(scope, x) x
#endif

namespace device {

inline constexpr std::array<const char*, 2> kProtocols = {
    QT_TRANSLATE_NOOP("CDlgDeviceSet", "QM318"), QT_TRANSLATE_NOOP("CDlgDeviceSet", "ID Reader")};

// Serial line settings offered when the first device is a serial port, and the one selected.
inline constexpr std::array<const char*, 6> kPortModes = {
    "4800,N,8,1", "9600,N,8,1", "19200,N,8,1", "38400,N,8,1", "57600,N,8,1", "115200,N,8,1"};
inline constexpr int kDefaultPortMode = 3;

// The index of an entry is the value it stands for in the parameter record.
inline constexpr std::array<const char*, 7> kRates = {"UnknowRate",  "4800,N,8,1",  "9600,N,8,1",
                                                      "19200,N,8,1", "38400,N,8,1", "57600,N,8,1",
                                                      "115200,N,8,1"};
inline constexpr std::array<const char*, 4> kWorkModes = {"DefaultReader", "LowPowerCheck",
                                                          "NormalRequest", "UnknowMode"};
inline constexpr std::array<const char*, 9> kOutStyles = {"0", "1", "2", "3", "4",
                                                          "5", "6", "7", "8"};

inline constexpr std::array<const char*, 6> kBeepPatterns = {
    QT_TRANSLATE_NOOP("CDlgDeviceSet", "SHORT1"),
    QT_TRANSLATE_NOOP("CDlgDeviceSet", "SHORT2"),
    QT_TRANSLATE_NOOP("CDlgDeviceSet", "SHORT3"),
    QT_TRANSLATE_NOOP("CDlgDeviceSet", "LONG1"),
    QT_TRANSLATE_NOOP("CDlgDeviceSet", "LONG1 SHORT1"),
    QT_TRANSLATE_NOOP("CDlgDeviceSet", "LONG1 SHORT2")};
// The pattern byte the reader takes for each entry of kBeepPatterns.
inline constexpr std::array<uint8_t, 6> kBeepPatternBytes = {2, 4, 8, 3, 5, 9};

// Size of the reader parameter record the page reads and writes.
inline constexpr int kParameterRecordSize = cards::kParameterRecordSize;
using ParameterRecord = std::array<uint8_t, kParameterRecordSize>;

// The parameter fields as the page shows them. A list index of -1 means nothing selected.
struct ParameterFields {
    int rate = -1;
    std::string address;
    int workMode = -1;
    int outStyle = -1;
    std::string requestTime;
    std::string sleepTime;
    std::string elseValue;
};

// Fields for a record the reader returned: rates above 6 show "UnknowRate", work modes 4 to 7
// show nothing, output styles above 8 show "0".
ParameterFields DecodeParameters(const ParameterRecord& record);

// Messages of the parameter checks, in the order the fields are checked.
inline constexpr const char* kRateError = QT_TRANSLATE_NOOP("CDlgDeviceSet", "Select rate ERR!");
inline constexpr const char* kAddressError =
    QT_TRANSLATE_NOOP("CDlgDeviceSet", "Input Address ERR!");
inline constexpr const char* kModeError = QT_TRANSLATE_NOOP("CDlgDeviceSet", "Select mode ERR!");
inline constexpr const char* kRequestTimeError =
    QT_TRANSLATE_NOOP("CDlgDeviceSet", "Input Request space time ERR!");
inline constexpr const char* kSleepTimeError =
    QT_TRANSLATE_NOOP("CDlgDeviceSet", "Input Sleep time ERR!");

struct EncodedParameters {
    const char* error = nullptr;  // the first failed check's message; null when the record is good
    ParameterRecord record{};
};

// Builds the record to write back. Each hex box fills its own field only: text with more
// digits than the field holds is refused like any other bad text, so no field spills into
// its neighbour. A bad "ElseValue" is not an error; it leaves bytes 6 and 7 at zero.
EncodedParameters EncodeParameters(const ParameterFields& fields);

// State of a three-state check box.
enum class Tick { Off, On, Third };

struct BeepLed {
    uint8_t control = 0;
    uint8_t pattern = 0;
};

// Control byte: 0x40 beep, 0x01/0x02 red LED on/third state, 0x04/0x08 green LED on/third
// state. Pattern byte from the pattern list's selection; 0 when nothing (or no known entry)
// is selected.
BeepLed ComposeBeepLed(bool beep, Tick red, Tick green, int patternIndex);

// The log line of one "Transceive": the reply as hex on success, else "Err:" and the status
// in lower-case hex of at least two digits.
std::string TransceiveLine(uint32_t status, const uint8_t* reply, int32_t replyLength);

// The log line of one pass of the automatic card request; a failure carries its status code.
std::string CardRequestLine(uint32_t status, const TypeACardInfo& info);

// Where a device of the library's table is likely to be: real reader hardware (HID readers,
// USB serial adapters) first, then the virtual devices named in the environment (the
// simulator), then everything else (on-board UARTs).
enum class DeviceKind { LikelyReader = 0, Virtual = 1, Other = 2 };

struct DeviceEntry {
    uint32_t index = 0;  // the library's index, what RF_ConnectDev takes
    std::string name;
    std::string path;
    int type = 0;  // RF_DEV_SERIAL or RF_DEV_HID
    DeviceKind kind = DeviceKind::Other;
};

// `serialEnv`/`hidEnv`: the colon-separated path lists of LUMARC_SERIAL_PORTS and
// LUMARC_HID_SOCKETS.
DeviceKind ClassifyDevice(const DeviceEntry& entry, std::string_view serialEnv,
                          std::string_view hidEnv);

// The entries classified and ordered by kind, keeping the library's order within a kind.
std::vector<DeviceEntry> OrderDevices(std::vector<DeviceEntry> entries, std::string_view serialEnv,
                                      std::string_view hidEnv);

// Text of a reader information buffer up to its first zero byte (or its end).
std::string InfoText(const uint8_t* buffer, std::size_t size);

}  // namespace device
