// Access conditions of a MIFARE One sector trailer: the bit tables, the encoding of the access
// bytes 6 to 8, and the checks run before a trailer is written. No Qt here, so the tables can be
// tested on their own.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace memcard {

// One list position per block: p = 4 x C1 + 2 x C2 + C3, blocks 0-2 data, block 3 trailer.
using AccessPositions = std::array<int, 4>;

enum class Access { KeyAOrB, KeyA, KeyB, Never };

const char* AccessText(Access access);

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

// True when the trailer position leaves key A, the access bits and key B all unwritable.
bool TrailerLockedForGood(int trailerPosition);

enum class TrailerWriteRisk { None, SectorLost, TrailerFrozen };

// What writing this 16-byte trailer block would cost, judged from its bytes 6 to 8.
TrailerWriteRisk AssessTrailerWrite(const uint8_t* block16);

// True for a sector trailer of a MIFARE One card: the last block of each four-block sector
// below block 128, of each sixteen-block sector from there on.
bool IsTrailerBlock(int block);

// The card's sector number of a block.
int SectorOfBlock(int block);

// Sectors of the largest MIFARE One card (4K): 0-31 of four blocks, 32-39 of sixteen.
inline constexpr int kSectorCount = 40;
int SectorFirstBlock(int sector);
int SectorBlockCount(int sector);
// A block group shows three data blocks and the trailer: one view for a small sector, five for
// a large one (data blocks 0-2, 3-5, ..., 12-14), the trailer always in row 3.
int SectorViewCount(int sector);
// The card block shown in `row` (0-3) of view `view` of `sector`.
int ViewRowBlock(int sector, int view, int row);
// Data blocks of a sector a value can live in: 0-2 or 0-14 (the trailer excluded).
int SectorDataBlocks(int sector);

// The confirmation text for writing `block16` to trailer block `block`; names what will be lost.
// Empty when the write is harmless.
std::string TrailerWriteWarning(const uint8_t* block16, int block);

}  // namespace memcard
