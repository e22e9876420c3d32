// Internal contract between the exports and the exchange routines.
#pragma once

#include <cstdint>
#include <mutex>

namespace lumarc {

// Largest frame either protocol carries; the size of the transmit and receive buffers.
inline constexpr int32_t kFrameBufferSize = 2560;

// Runs one request and its reply through the routine the connection selected.
// `command`: protocol 1 uses the low 8 bits, protocol 2 the low 16 (CMD high, PARA low).
// `reply` may be null; when given it holds `replyCapacity` bytes, and a reply with more data
// than that returns RF_ERR_LENGTH with nothing copied. On status 0 the data is copied and its
// count stored in *replyLength (when given); on any other status both are left untouched.
// `timeoutMs` bounds the first part of the reply.
uint32_t Exchange(uint32_t command, const uint8_t* data, int32_t length, uint8_t* reply,
                  int32_t replyCapacity, int32_t* replyLength, int32_t timeoutMs);

// Held by every export for its whole body: one call at a time, never two interleaved frames.
std::mutex& ExportMutex();

}  // namespace lumarc
