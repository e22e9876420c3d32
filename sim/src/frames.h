// Wire formats of the two reader protocols, reply side.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "lumarcsim/scenario.h"

namespace lumarcsim {

inline constexpr std::size_t kMaxFrame = 2560;
inline constexpr std::size_t kReportSize = 65;  // one HID report with its report ID
inline constexpr std::uint8_t kPreamble[5] = {0xAA, 0xAA, 0xAA, 0x96, 0x69};

struct Request {
    std::uint16_t command = 0;  // protocol 1: command byte; protocol 2: CMD * 256 + PARA
    std::uint8_t sequence = 0;
    bool intact = false;
    Bytes data;
};

// Parses one complete frame (LEN + 1 bytes for protocol 1; preamble to checksum for protocol 2).
Request ParseP1(std::span<const std::uint8_t> frame);
Request ParseP2(std::span<const std::uint8_t> frame);

// Reply frames. status 0: success with data; otherwise a refusal carrying the status.
Bytes EncodeP1(std::uint8_t command, std::uint8_t sequence, std::uint8_t status,
               std::span<const std::uint8_t> data);
Bytes EncodeP2(std::uint8_t sw3, std::span<const std::uint8_t> data);

// Recomputes the checksum of a frame in place (last byte).
void FixChecksumP1(Bytes& frame);
void FixChecksumP2(Bytes& frame);

// Reassembles request frames from the output reports a client sends (report ID position first):
// a report whose bytes 1 to 5 are the protocol 2 preamble starts a protocol 2 frame behind report
// ID 0; any other starts a protocol 1 frame in the report ID position; while a frame is
// incomplete, a report with report ID 0 continues it with its next 64 bytes.
class HidReassembler {
  public:
    struct Frame {
        Bytes bytes;
        bool protocol2 = false;
    };
    std::optional<Frame> Feed(std::span<const std::uint8_t> report);

  private:
    Bytes frame_;
    std::size_t expected_ = 0;
    bool protocol2_ = false;
};

// Finds protocol 1 request frames in the serial byte stream. Bytes that cannot start a frame are
// skipped; a partial frame is dropped (from its first byte, then resynchronised) once its wire
// time plus `margin` has passed since that first byte arrived, however the rest trickles in.
class SerialDeframer {
  public:
    using Clock = std::chrono::steady_clock;
    struct Frame {
        Bytes bytes;
        Clock::time_point firstByte;
    };
    void Feed(std::span<const std::uint8_t> bytes, Clock::time_point at);
    // The next complete frame, or nullopt; then *expires tells when the partial frame waiting
    // (if any) runs out.
    std::optional<Frame> Next(Clock::time_point now, std::chrono::nanoseconds byteTime,
                              std::chrono::nanoseconds margin,
                              std::optional<Clock::time_point>* expires);

  private:
    void DropFront(std::size_t n);
    Bytes in_;
    std::vector<Clock::time_point> arrival_;  // per byte of in_
};

}  // namespace lumarcsim
