// Wire formats of the two reader protocols, reply side.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "lumarcsim/scenario.h"

namespace lumarcsim {

inline constexpr std::size_t kMaxFrame = 2560;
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

}  // namespace lumarcsim
