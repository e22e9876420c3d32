// What the exports make of a reply's data, as pure functions over the bytes received, so a
// table of replies or a fuzzer can reach them without a reader. Each writes its outputs only
// when it returns RF_OK and never reads past `length`.
#pragma once

#include <cstdint>

#include "lumarc.h"

namespace lumarc {

// RF_14443A_Find: UID, ATQA (2), SAK. RF_ERR_LENGTH when the reply is shorter than 3 bytes or
// carries more than 12 UID bytes.
uint32_t DecodeTypeACard(const uint8_t* reply, int32_t length, TypeACardInfo& info);

// RF_15693_GetSystemInfor: flags, UID (8), then DSFID at 9 (flag 0x01), AFI and the highest
// block number at 10 and 11 (flag 0x02), at those places whatever else the flags say.
// RF_ERR_LENGTH when the reply is too short for what its flags promise.
uint32_t DecodeSystemInfo(const uint8_t* reply, int32_t length, uint8_t& dsfid, uint8_t& afi,
                          uint8_t& highestBlock);

// RF_15693_Inventory: DSFID, then the 8-byte UID.
uint32_t DecodeInventory(const uint8_t* reply, int32_t length, uint8_t& dsfid, uint8_t* uid);

// The identity card's data step: text length (2, unused), photo length (2, big-endian),
// [fingerprint length (2)], text block (256), photo, [fingerprint at the fixed offset 1286].
// `withFingerprint` selects the second layout (command 0x3010). RF_ERR_LENGTH when the text
// block is cut short or a length runs past the reply or the caller's buffer (1024 bytes each).
// fingerprint and fingerprintLength are used only with the fingerprint layout.
uint32_t DecodeIdCard(const uint8_t* reply, int32_t length, bool withFingerprint, uint8_t* text,
                      uint8_t* photo, int32_t* photoLength, uint8_t* fingerprint,
                      int32_t* fingerprintLength);

}  // namespace lumarc
