// Access conditions of a MIFARE One sector trailer: the bit tables, the encoding of the access
// bytes 6 to 8, which key may read key B, and what writing a trailer would cost for good. No Qt
// here, so the tables can be tested on their own.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "mifare_geometry.h"

namespace cards {

// One list position per block: p = 4 x C1 + 2 x C2 + C3, blocks 0-2 data, block 3 trailer.
using AccessPositions = std::array<int, 4>;

enum class Access { KeyAOrB, KeyA, KeyB, Never };

// The key a command authenticates with.
enum class KeySlot { A, B };

// The cell text of an access, in English; the console translates it in the context
// kAccessTextContext.
const char* AccessText(Access access);
inline constexpr const char* kAccessTextContext = "AccessConditions";

struct DataBlockAccess {
    Access read, write, increment, decrement;
};

struct TrailerAccess {
    Access keyARead, keyAWrite, bitsRead, bitsWrite, keyBRead, keyBWrite;
};

// A position outside 0..7 stands for "no selection" and reads as the last row of each table.
DataBlockAccess DataBlockAccessFor(int position);
TrailerAccess TrailerAccessFor(int position);

// "C1,C2,C3" of a list position, e.g. "0,1,1" for 3.
std::string AccessListEntryText(int position);

// Bytes 6, 7, 8 of the trailer followed by 00, as the access box carries them.
std::array<uint8_t, 4> ComposeAccessBytes(const AccessPositions& positions);

// "%02X%02X%02X%02X" of ComposeAccessBytes.
std::string ComposeAccessText(const AccessPositions& positions);

// List positions read from trailer bytes 7 and 8 (the plain bits; byte 6 is not consulted).
AccessPositions DecodeAccessPositions(uint8_t byte7, uint8_t byte8);

// True when every inverted nibble matches its plain counterpart. A card given inconsistent bytes
// blocks the whole sector for good.
bool AccessBytesConsistent(uint8_t byte6, uint8_t byte7, uint8_t byte8);

// True when a key of `key` may read key B from the trailer under its access position. Where any
// key may read key B, the card refuses key B as a key: it is data then.
bool KeyMayReadKeyB(int trailerPosition, KeySlot key);

// True when the trailer position leaves key A, the access bits and key B all unwritable.
bool TrailerLockedForGood(int trailerPosition);

enum class TrailerWriteRisk {
    None,
    SectorLost,     // the access bytes are no valid encoding: the card blocks the whole sector
    TrailerFrozen,  // key A, the access bits and key B can never be written again
    BlocksLost,     // the access bits can never change and some data block is lost for good
};

// What writing a trailer would cost, for each front-end to say in its own words.
struct TrailerWriteAssessment {
    TrailerWriteRisk risk = TrailerWriteRisk::None;
    int sector = 0;
    std::array<uint8_t, 3> accessBytes{};  // bytes 6 to 8 as they would be written
    int trailerPosition = 0;               // the trailer's C1 C2 C3 as a list position
    // Data blocks no usable key may ever read, or ever write, again (the manufacturer block,
    // never writable anyway, is not counted as lost for writing).
    std::vector<int> unreadable;
    std::vector<int> unwritable;

    bool Irreversible() const { return risk != TrailerWriteRisk::None; }
};

// Judged from bytes 6 to 8 of the 16-byte trailer to be written to `sector`, by the datasheet's
// access tables: a block is lost for good when the new access bits can never be rewritten by a
// usable key and leave no usable key that may read (or write) it.
TrailerWriteAssessment AssessTrailerWrite(const uint8_t* block16, int sector);

}  // namespace cards
