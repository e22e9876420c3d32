// Which kind of card answered in the contactless field, from its SAK and ATQA.
#pragma once

#include <cstdint>

#include "atr.h"

namespace pcsc {

enum class CardKind {
    None,
    MifareMini,  // 5 sectors
    Mifare1K,
    Mifare2K,  // 32 sectors
    Mifare4K,
    Ultralight,
    OtherTypeA,  // a Type A storage card of no kind known here
    TypeA4,      // ISO14443-4 Type A
    TypeB4,      // ISO14443-4 Type B
};

CardKind TypeAKind(std::uint8_t sak, const std::uint8_t atqa[2]);

bool IsStorageCard(CardKind kind);
bool IsMifare(CardKind kind);

// The card-name bytes of a storage card's ATR.
StorageCardName NameOf(CardKind kind);

// Blocks of a MIFARE One card (64 or 256); Ultralight pages (16).
int MemoryUnits(CardKind kind);

}  // namespace pcsc
