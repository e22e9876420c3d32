/*
 * Builds whole reader frames as bytes: a big-endian length, header, data, then an XOR checksum as
 * the last byte.
 */
#include "test_frames.h"

#include <cstddef>

namespace lumarc::test {

Bytes Frame1(uint8_t third, uint8_t command, const Bytes& data) {
    // Equals the frame size without the checksum, so empty data gives 00 04.
    const std::size_t len = data.size() + 4;
    Bytes frame{static_cast<uint8_t>(len >> 8), static_cast<uint8_t>(len), third, command};
    frame.insert(frame.end(), data.begin(), data.end());
    uint8_t x = 0;
    for (uint8_t b : frame)
        x ^= b;
    frame.push_back(x);
    return frame;
}

Bytes Frame2Reply(uint8_t sw3, const Bytes& data) {
    // Equals the bytes after LEN: three status bytes, data and checksum.
    const std::size_t len = data.size() + 4;
    Bytes frame{
        0xAA, 0xAA, 0xAA, 0x96, 0x69, static_cast<uint8_t>(len >> 8), static_cast<uint8_t>(len),
        0x00, 0x00, sw3};
    frame.insert(frame.end(), data.begin(), data.end());
    uint8_t x = 0;
    // Index 5 is LEN's high byte; the five preamble bytes stay out of the checksum.
    for (size_t i = 5; i < frame.size(); ++i)
        x ^= frame[i];
    frame.push_back(x);
    return frame;
}

}  // namespace lumarc::test
