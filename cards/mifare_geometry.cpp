#include "mifare_geometry.h"

#include "card_dump.h"

namespace cards {
namespace {

constexpr int kSmallSectors = 32;  // sectors of four blocks, before the sixteen-block ones
constexpr int kSmallSectorBlocks = 4;
constexpr int kLargeSectorBlocks = 16;
constexpr int kFirstLargeBlock = kSmallSectors * kSmallSectorBlocks;

}  // namespace

bool IsMifareOne(CardType type) {
    return SectorCount(type) > 0;
}

int SectorCount(CardType type) {
    switch (type) {
        case CardType::MifareMini:
            return 5;
        case CardType::Mifare1K:
            return 16;
        case CardType::Mifare2K:
            return 32;
        case CardType::Mifare4K:
            return 40;
        case CardType::Ultralight:
        case CardType::Iso15693:
            break;
    }
    return 0;
}

namespace {
constexpr CardType kMifareBySize[] = {CardType::MifareMini, CardType::Mifare1K, CardType::Mifare2K,
                                      CardType::Mifare4K};
}  // namespace

std::optional<CardType> MifareTypeOfBlocks(int blocks) {
    for (CardType t : kMifareBySize)
        if (blocks == FirstBlockOfSector(SectorCount(t)))
            return t;
    return std::nullopt;
}

std::optional<CardType> SmallestMifareWithSector(int sector) {
    for (CardType t : kMifareBySize)
        if (sector >= 0 && sector < SectorCount(t))
            return t;
    return std::nullopt;
}

int SectorOfBlock(int block) {
    return block < kFirstLargeBlock
               ? block / kSmallSectorBlocks
               : kSmallSectors + (block - kFirstLargeBlock) / kLargeSectorBlocks;
}

int FirstBlockOfSector(int sector) {
    return sector < kSmallSectors
               ? sector * kSmallSectorBlocks
               : kFirstLargeBlock + (sector - kSmallSectors) * kLargeSectorBlocks;
}

int BlocksInSector(int sector) {
    return sector < kSmallSectors ? kSmallSectorBlocks : kLargeSectorBlocks;
}

int TrailerBlockOfSector(int sector) {
    return FirstBlockOfSector(sector) + BlocksInSector(sector) - 1;
}

bool IsTrailerBlock(int block) {
    return block == TrailerBlockOfSector(SectorOfBlock(block));
}

int SectorDataBlocks(int sector) {
    return BlocksInSector(sector) - 1;
}

BlockRange AccessGroupBlocks(int sector, int group) {
    const int first = FirstBlockOfSector(sector);
    if (group >= 3)
        return {TrailerBlockOfSector(sector), 1};
    const int perGroup = SectorDataBlocks(sector) / 3;
    return {first + group * perGroup, perGroup};
}

int SectorViewCount(int sector) {
    return SectorDataBlocks(sector) / 3;
}

int ViewRowBlock(int sector, int view, int row) {
    if (row == 3)
        return TrailerBlockOfSector(sector);
    return FirstBlockOfSector(sector) + 3 * view + row;
}

}  // namespace cards
