// The ISO15693 page's highest block number (block count minus one) and its transitions: it
// decides whether "Read All Blocks" probes block by block or reads blocks 0 to 61 at once.
#pragma once

#include <algorithm>
#include <cstdint>

class CHighestBlock {
  public:
    // Count value of the bulk read and the blocks it shows at most (0 to 61).
    static constexpr std::uint8_t kBulkCount = 61;
    static constexpr int kBulkBlocks = 62;
    // Blocks the page's grid holds.
    static constexpr int kGridBlocks = 64;

    std::uint8_t Value() const { return value_; }
    // RF_15693_GetSystemInfor writes the new value here, whatever its status.
    std::uint8_t* Storage() { return &value_; }

    void OnInventory() { value_ = 1; }
    // 0 or 1 probes; anything above reads in bulk.
    bool Probing() const { return value_ <= 1; }
    // Blocks read minus one, kept as a byte: no block read leaves 255 (the next press is bulk).
    void OnProbe(int blocksRead) { value_ = static_cast<std::uint8_t>(blocksRead - 1); }
    void OnBulk() { value_ = kBulkCount; }

    // Status boxes to fill after a read: 0 up to and including the value, never past the grid.
    int StatusBoxes() const { return std::min<int>(value_ + 1, kGridBlocks); }

  private:
    // Before the first inventory the page behaves as right after one.
    std::uint8_t value_ = 1;
};

// Blocks a bulk reply of `length` bytes holds, never more than the bulk read shows.
inline int BulkBlocksHeld(std::int32_t length) {
    return std::clamp<std::int32_t>(length / 4, 0, CHighestBlock::kBulkBlocks);
}
