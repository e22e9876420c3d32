// The two frame formats of the reader, as pure functions over byte buffers.
//
// Protocol 1 (request and reply alike, big-endian):
//   LEN(2) SEQ CMD DATA(LEN-4) XOR        LEN counts the bytes before the checksum.
// Protocol 2 request:  AA AA AA 96 69 LEN(2) CMD PARA DATA XOR     LEN = data + 3
// Protocol 2 reply:    preamble(5) LEN(2) SW1 SW2 SW3 DATA XOR     LEN = data + 4
#pragma once

#include <cstddef>
#include <cstdint>

namespace lumarc {

// Where an exchange puts the reply data. `data` may be null (nothing copied); `capacity` is
// what `data` holds; `length` may be null. Reply data shorter than `minimum` is refused like
// data longer than `capacity`: exports that return no count must never leave stale bytes.
struct ReplySink {
    uint8_t* data = nullptr;
    int32_t capacity = 0;
    int32_t* length = nullptr;
    int32_t minimum = 0;
};

inline constexpr int32_t kProtocol2MaxData = 54;  // one 64-byte report after its ID
inline constexpr uint8_t kProtocol2Preamble[5] = {0xAA, 0xAA, 0xAA, 0x96, 0x69};

uint8_t XorOf(const uint8_t* bytes, size_t count);

// Builds a protocol 1 frame into `out`; its length (LEN + 1), or -1 when it does not fit.
int32_t BuildProtocol1Frame(uint8_t* out, size_t capacity, uint8_t sequence, uint8_t command,
                            const uint8_t* data, int32_t length);

// Checks an intact-looking protocol 1 reply of LEN + 1 bytes (LEN >= 4) against `command` and
// hands over its data: 0, the reader's status, or an RF_ERR_ code.
uint32_t DecodeProtocol1Reply(const uint8_t* frame, int32_t len, uint32_t command,
                              const ReplySink& reply);

// Builds a protocol 2 request frame (without report ID); its length, or -1 when `length`
// exceeds kProtocol2MaxData or the frame does not fit.
int32_t BuildProtocol2Frame(uint8_t* out, size_t capacity, uint32_t command, const uint8_t* data,
                            int32_t length);

// Checks a protocol 2 reply frame (starting at the preamble) of `received` bytes: 0, SW3 as
// the reader's status, or an RF_ERR_ code.
uint32_t DecodeProtocol2Reply(const uint8_t* frame, int32_t received, const ReplySink& reply);

}  // namespace lumarc
