/*
 * Sorts a Type A card by its SAK, using the ATQA only where the SAK is zero, and derives from the
 * kind its storage class, ATR name and memory size. TypeAKind supplies the value the other
 * functions take. They keep no state, and a kind they have no entry for gets Unknown or 0 instead
 * of an error.
 */
#include "card_kind.h"

namespace pcsc {

CardKind TypeAKind(std::uint8_t sak, const std::uint8_t atqa[2]) {
    // SAK bit 6: the card speaks ISO14443-4; it wins over any MIFARE emulation bits beside it.
    if (sak & 0x20)
        return CardKind::TypeA4;
    // The mask drops the top bit, so SAK 0x88 counts as 0x08, a Mifare1K.
    switch (sak & 0x7F) {
        case 0x09:
            return CardKind::MifareMini;
        case 0x08:
            return CardKind::Mifare1K;
        case 0x19:
            return CardKind::Mifare2K;
        case 0x18:
            return CardKind::Mifare4K;
        case 0x00:
            // Ultralight: a double-size UID (ATQA bits 7-6 = 01) and no further protocol.
            return (atqa[0] & 0xC0) == 0x40 ? CardKind::Ultralight : CardKind::OtherTypeA;
        default:
            return CardKind::OtherTypeA;
    }
}

bool IsStorageCard(CardKind kind) {
    return IsMifare(kind) || kind == CardKind::Ultralight || kind == CardKind::OtherTypeA;
}

bool IsMifare(CardKind kind) {
    return kind == CardKind::MifareMini || kind == CardKind::Mifare1K ||
           kind == CardKind::Mifare2K || kind == CardKind::Mifare4K;
}

StorageCardName NameOf(CardKind kind) {
    switch (kind) {
        case CardKind::MifareMini:
            return StorageCardName::MifareMini;
        case CardKind::Mifare1K:
            return StorageCardName::Mifare1K;
        case CardKind::Mifare4K:
            return StorageCardName::Mifare4K;
        case CardKind::Ultralight:
            return StorageCardName::Ultralight;
        // Mifare2K and OtherTypeA end here too, although both are storage cards.
        default:
            return StorageCardName::Unknown;
    }
}

int MemoryUnits(CardKind kind) {
    switch (kind) {
        case CardKind::MifareMini:
            return 20;
        case CardKind::Mifare1K:
            return 64;
        case CardKind::Mifare2K:
            return 128;
        case CardKind::Mifare4K:
            // 32 sectors of 4 blocks and 8 sectors of 16: 128 + 128.
            return 256;
        case CardKind::Ultralight:
            return 16;
        default:
            return 0;
    }
}

}  // namespace pcsc
