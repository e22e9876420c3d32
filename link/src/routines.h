// The four exchange routines and the state they share. Each routine works on the port it is
// handed, so tests and fuzzers can give it any byte source.
#pragma once

#include <cstdint>

#include "frames.h"

namespace lumarc {

class CxBasePort;
class CxComm;
class CxHid;

enum class Routine : uint8_t { NotConnected, Serial, Hid, IdReader };

// Bound on the wait for the first body byte after the header has arrived; from then on each
// gap may last at most kSerialGapMs.
inline constexpr uint32_t kSerialGapMs = 30;
// Size of one HID output report: report ID position plus 64 bytes.
inline constexpr int32_t kHidReportSize = 65;

// Protocol 1 over a serial port.
uint32_t SerialExchange(CxBasePort& port, uint32_t command, const uint8_t* data, int32_t length,
                        const ReplySink& reply, int32_t timeoutMs);
// Protocol 1 over HID reports. A frame longer than one report continues in further reports,
// each report ID 0 and the next 64 frame bytes, zero-padded. All report calls share one answer
// bound, shortened to `timeoutMs` plus a turnaround when given (see CxHid::BeginExchange).
uint32_t HidExchange(CxBasePort& port, uint32_t command, const uint8_t* data, int32_t length,
                     const ReplySink& reply, int32_t timeoutMs = -1);
// Protocol 2 over HID reports; the answer bound as above.
uint32_t IdReaderExchange(CxBasePort& port, uint32_t command, const uint8_t* data, int32_t length,
                          const ReplySink& reply, int32_t timeoutMs = -1);
uint32_t NotConnectedExchange();

// Process-wide state; callers hold ExportMutex().
uint8_t& FrameSequence();
CxComm& SerialPort();
CxHid& HidPort();

}  // namespace lumarc
