/*
 * Builds request frames for two wire protocols and checks and unpacks their replies. Both put a
 * high-byte-first length ahead of the command and close with an XOR byte, so the XOR over a sound
 * frame's covered bytes, closing byte included, is 0. Replies are tested for damage first, then
 * for a failure status, and only then handed to the caller's sink. Nothing is kept between calls,
 * and all buffers belong to the caller.
 */
#include "frames.h"

#include <cstring>

#include "lumarc.h"

namespace lumarc {
namespace {

// A failure reply carrying status 0 would read as success: report it as a plain failure.
uint32_t ReaderStatus(uint8_t status) {
    return status == 0 ? RF_FAIL : status;
}

// Both size checks come before any write, so a refused reply leaves data and length untouched.
// With no data buffer, the count is stored only if lengthAlone is set.
uint32_t Deliver(const uint8_t* bytes, int32_t count, const ReplySink& reply, bool lengthAlone) {
    if (count < reply.minimum) {
        return RF_ERR_LENGTH;
    }
    if (reply.data != nullptr) {
        if (count > reply.capacity) {
            return RF_ERR_LENGTH;
        }
        std::memcpy(reply.data, bytes, static_cast<size_t>(count));
        if (reply.length != nullptr) {
            *reply.length = count;
        }
    } else if (lengthAlone && reply.length != nullptr) {
        *reply.length = count;
    }
    return RF_OK;
}

}  // namespace

uint8_t XorOf(const uint8_t* bytes, size_t count) {
    uint8_t x = 0;
    for (size_t i = 0; i < count; ++i) {
        x ^= bytes[i];
    }
    return x;
}

// LEN counts itself, sequence, command and data, but not the XOR byte. Two data bytes give LEN 6,
// the XOR at index 6 and a result of 7. Returns -1, with nothing written, when the input is
// invalid or does not fit.
int32_t BuildProtocol1Frame(uint8_t* out, size_t capacity, uint8_t sequence, uint8_t command,
                            const uint8_t* data, int32_t length) {
    if (length < 0 || (length > 0 && data == nullptr) ||
        static_cast<size_t>(length) + 5 > capacity) {
        return -1;
    }
    const int32_t len = length + 4;
    out[0] = static_cast<uint8_t>(len >> 8);
    out[1] = static_cast<uint8_t>(len & 0xFF);
    out[2] = sequence;
    out[3] = command;
    if (length > 0) {
        std::memcpy(out + 4, data, static_cast<size_t>(length));
    }
    out[len] = XorOf(out, static_cast<size_t>(len));
    return len + 1;
}

// The caller must already have checked that len is at least 4 and that len + 1 bytes arrived.
uint32_t DecodeProtocol1Reply(const uint8_t* frame, int32_t len, uint32_t command,
                              const ReplySink& reply) {
    if (XorOf(frame, static_cast<size_t>(len) + 1) != 0) {
        return RF_ERR_CHECKSUM;
    }
    // A failure is marked by the inverted command: for command 0x20 the reply carries 0xDF, with
    // the status in the next byte.
    if (frame[3] == ((command & 0xFF) ^ 0xFF)) {
        return ReaderStatus(frame[4]);
    }
    if (frame[3] != command) {
        return RF_ERR_ECHO;
    }
    // Protocol 1 stores the count only together with a copy.
    return Deliver(frame + 4, len - 4, reply, false);
}

int32_t BuildProtocol2Frame(uint8_t* out, size_t capacity, uint32_t command, const uint8_t* data,
                            int32_t length) {
    if (length < 0 || length > kProtocol2MaxData || (length > 0 && data == nullptr) ||
        static_cast<size_t>(length) + 10 > capacity) {
        return -1;
    }
    std::memcpy(out, kProtocol2Preamble, sizeof(kProtocol2Preamble));
    const int32_t len = length + 3;
    out[5] = static_cast<uint8_t>(len >> 8);
    out[6] = static_cast<uint8_t>(len & 0xFF);
    const uint8_t cmd = static_cast<uint8_t>((command >> 8) & 0xFF);
    // A zero high byte is sent as 0xF0, so command 0x0031 goes out as F0 31.
    out[7] = cmd == 0 ? 0xF0 : cmd;
    out[8] = static_cast<uint8_t>(command & 0xFF);
    if (length > 0) {
        std::memcpy(out + 9, data, static_cast<size_t>(length));
    }
    // The XOR starts at the length field and leaves the preamble out. Two data bytes give LEN 5,
    // the XOR at index 11 and 12 bytes in all.
    out[9 + length] = XorOf(out + 5, static_cast<size_t>(length) + 4);
    return length + 10;
}

uint32_t DecodeProtocol2Reply(const uint8_t* frame, int32_t received, const ReplySink& reply) {
    if (received < 7) {
        return RF_ERR_LENGTH;
    }
    const int32_t len = frame[5] << 8 | frame[6];
    // The whole announced frame (LEN + 7 bytes) must have arrived.
    if (len < 4 || len + 7 > received) {
        return RF_ERR_LENGTH;
    }
    if (XorOf(frame + 5, static_cast<size_t>(len) + 2) != 0) {
        return RF_ERR_CHECKSUM;
    }
    const uint8_t sw3 = frame[9];
    // These three values count as success; any other is returned as the status.
    if (sw3 != 0x90 && sw3 != 0x9F && sw3 != 0xF0) {
        return ReaderStatus(sw3);
    }
    return Deliver(frame + 10, len - 4, reply, true);
}

}  // namespace lumarc
