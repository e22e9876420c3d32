// Reader frames as a test's scripted reader sends them.
#pragma once

#include <cstdint>
#include <vector>

namespace lumarc::test {

using Bytes = std::vector<uint8_t>;

// Protocol 1 frame with its checksum: LEN(2), `third`, command, data.
Bytes Frame1(uint8_t third, uint8_t command, const Bytes& data);
// Protocol 2 reply frame: preamble, LEN, SW1 SW2 SW3, data, checksum.
Bytes Frame2Reply(uint8_t sw3, const Bytes& data);

}  // namespace lumarc::test
