// How many of an ISO15693 tag's blocks the page's grid shows.
#pragma once

#include <algorithm>
#include <cstdint>

// Blocks the page's grid holds.
inline constexpr int kGridBlocks = 64;

// Blocks "Read All Blocks" reads: every block the tag has (its highest block number plus one, as
// the system information gives it), never more than the grid holds.
inline int BlocksToRead(std::uint8_t highestBlock) {
    return std::min<int>(highestBlock + 1, kGridBlocks);
}
