// Internal contract between the exports and the exchange routines.
#pragma once

#include <cstdint>

#include "process_state.h"

namespace lumarc {

// Largest frame either protocol carries; the size of the transmit and receive buffers.
inline constexpr int32_t kFrameBufferSize = 2560;

// Runs one request and its reply through the routine the connection selected.
// `command`: protocol 1 uses the low 8 bits, protocol 2 the low 16 (CMD high, PARA low).
// `reply` may be null; when given it holds `replyCapacity` bytes, and a reply with more data
// than that returns RF_ERR_LENGTH with nothing copied. On status 0 the data is copied and its
// count stored in *replyLength (when given); on any other status both are left untouched.
// `timeoutMs` bounds the first part of the reply. Reply data shorter than `replyMinimum` gives
// RF_ERR_LENGTH with nothing copied.
uint32_t Exchange(uint32_t command, const uint8_t* data, int32_t length, uint8_t* reply,
                  int32_t replyCapacity, int32_t* replyLength, int32_t timeoutMs,
                  int32_t replyMinimum = 0);

// RF_OK when a device is connected and its port open; otherwise what any command returns
// without talking to the reader: RF_ERR_NOT_CONNECTED, or RF_ERR_PORT_NOT_OPEN (for instance
// after the device went away).
uint32_t LinkStatus();

// Whether the connection speaks the identity-card reader protocol (two-byte commands).
bool IdReaderConnected();

}  // namespace lumarc
