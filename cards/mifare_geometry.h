// Where the blocks of a MIFARE One card lie: sectors 0-31 hold four blocks, sectors 32-39 (4K
// only) sixteen; the last block of every sector is its trailer. Every front-end asks here.
#pragma once

#include <optional>

namespace cards {

enum class CardType;

bool IsMifareOne(CardType type);  // Mini, 1K, 2K or 4K

// 5 sectors for a Mini, 16 for a 1K card, 32 for a 2K card, 40 for a 4K card, 0 for a card
// without sectors.
int SectorCount(CardType type);

// The MIFARE One size with this many blocks (20, 64, 128, 256), else nullopt.
std::optional<CardType> MifareTypeOfBlocks(int blocks);
// The smallest MIFARE One size that has `sector`, else nullopt.
std::optional<CardType> SmallestMifareWithSector(int sector);

// The sector holding `block`.
int SectorOfBlock(int block);
int FirstBlockOfSector(int sector);
int BlocksInSector(int sector);
int TrailerBlockOfSector(int sector);
bool IsTrailerBlock(int block);

// Data blocks of a sector (the trailer excluded): 3 or 15.
int SectorDataBlocks(int sector);

// The card blocks one access-bits group governs: data group 0-2 is one block of a small sector
// and five blocks of a large one (0-4, 5-9, 10-14); group 3 is the trailer.
struct BlockRange {
    int first, count;
};
BlockRange AccessGroupBlocks(int sector, int group);

// A block group of the console shows three data blocks and the trailer: one view for a small
// sector, five for a large one (data blocks 0-2, 3-5, ..., 12-14), the trailer always in row 3.
int SectorViewCount(int sector);
// The card block shown in `row` (0-3) of view `view` of `sector`.
int ViewRowBlock(int sector, int view, int row);

}  // namespace cards
