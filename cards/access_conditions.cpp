/*
 * Converts between list positions 0..7, the access bytes of a sector trailer and the rights they
 * grant, and judges what writing a trailer would cost. Positions index two fixed tables;
 * ComposeAccessBytes and DecodeAccessPositions go from positions to bytes and back.
 * AssessTrailerWrite joins the parts: it decodes the bytes, checks their inverted copies, then
 * looks up the trailer's rights before those of the data blocks, because the trailer's position
 * decides whether key B counts as a key at all.
 */
#include "access_conditions.h"

#include <cstdio>

// Marks texts the console translates; this file builds without Qt too.
#ifndef QT_TRANSLATE_NOOP
#define QT_TRANSLATE_NOOP(scope, x) x
#endif

namespace cards {
namespace {

constexpr Access AB = Access::KeyAOrB;
constexpr Access A = Access::KeyA;
constexpr Access B = Access::KeyB;
constexpr Access N = Access::Never;

// Rows by list position 0..7; index 8 is "no selection".
constexpr DataBlockAccess kDataBlockTable[9] = {
    {AB, AB, AB, AB},  // 0,0,0
    {AB, N, N, AB},    // 0,0,1
    {AB, N, N, N},     // 0,1,0
    {B, B, N, N},      // 0,1,1
    {AB, B, N, N},     // 1,0,0
    {B, N, N, N},      // 1,0,1
    {AB, B, B, AB},    // 1,1,0
    {N, N, N, N},      // 1,1,1
    {N, N, N, N},      // no selection
};

// Columns follow TrailerAccess: key A read and write, access bits read and write, key B read and
// write. Key A is unreadable in each row, and key B is readable in the first three only.
constexpr TrailerAccess kTrailerTable[8] = {
    {N, A, A, N, A, A},   // 0,0,0
    {N, A, A, A, A, A},   // 0,0,1
    {N, N, A, N, A, N},   // 0,1,0
    {N, B, AB, B, N, B},  // 0,1,1
    {N, B, AB, N, N, B},  // 1,0,0
    {N, N, AB, B, N, N},  // 1,0,1
    {N, N, AB, N, N, N},  // 1,1,0
    {N, N, AB, N, N, N},  // 1,1,1 and no selection
};

bool InRange(int position) {
    return position >= 0 && position <= 7;
}

// ~ also sets the bits above the nibble, so the mask is needed: 8 gives 7, not FFFFFFF7.
uint8_t Inverted(unsigned nibble) {
    return static_cast<uint8_t>(~nibble & 0x0F);
}

// Block 0 holds the manufacturer data, which no access bits make writable.
constexpr int kManufacturerBlock = 0;

// Where any key may read key B, the card refuses it as a key.
bool KeyBUsable(int trailerPosition) {
    return TrailerAccessFor(trailerPosition).keyBRead == Access::Never;
}

// A right given to key B alone is worth nothing while key B is unusable: data position 3 (read B,
// write B) under trailer position 0 allows neither.
bool Allows(Access access, bool keyBUsable) {
    return access == Access::KeyAOrB || access == Access::KeyA ||
           (access == Access::KeyB && keyBUsable);
}

}  // namespace

const char* AccessText(Access access) {
    switch (access) {
        case Access::KeyAOrB:
            return QT_TRANSLATE_NOOP("AccessConditions", "Key A|B");
        case Access::KeyA:
            return QT_TRANSLATE_NOOP("AccessConditions", "Key A");
        case Access::KeyB:
            return QT_TRANSLATE_NOOP("AccessConditions", "Key B");
        case Access::Never:
            break;
    }
    return QT_TRANSLATE_NOOP("AccessConditions", "Never");
}

DataBlockAccess DataBlockAccessFor(int position) {
    return kDataBlockTable[InRange(position) ? position : 8];
}

TrailerAccess TrailerAccessFor(int position) {
    return kTrailerTable[InRange(position) ? position : 7];
}

std::string AccessListEntryText(int position) {
    // The mask keeps the result within three digits: 6 gives "1,1,0", and -1 gives "1,1,1".
    const int p = position & 7;
    char text[8];
    std::snprintf(text, sizeof text, "%d,%d,%d", (p >> 2) & 1, (p >> 1) & 1, p & 1);
    return text;
}

std::array<uint8_t, 4> ComposeAccessBytes(const AccessPositions& positions) {
    unsigned c1 = 0, c2 = 0, c3 = 0;
    for (int block = 0; block < 4; ++block) {
        // A list without a selection reports -1, whose low bits are all set.
        const unsigned p = static_cast<unsigned>(positions[block]) & 7u;
        c1 |= ((p >> 2) & 1u) << block;
        c2 |= ((p >> 1) & 1u) << block;
        c3 |= (p & 1u) << block;
    }
    // Each nibble has one bit per block, block 0 lowest. Positions {0,0,0,1} give c1 = 0, c2 = 0,
    // c3 = 8, hence FF 07 80 and a closing 00.
    return {static_cast<uint8_t>(Inverted(c2) << 4 | Inverted(c1)),
            static_cast<uint8_t>(c1 << 4 | Inverted(c3)), static_cast<uint8_t>(c3 << 4 | c2), 0};
}

std::string ComposeAccessText(const AccessPositions& positions) {
    const auto bytes = ComposeAccessBytes(positions);
    char text[9];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X", bytes[0], bytes[1], bytes[2], bytes[3]);
    return text;
}

AccessPositions DecodeAccessPositions(uint8_t byte7, uint8_t byte8) {
    AccessPositions positions{};
    for (int block = 0; block < 4; ++block) {
        // Undoes the packing above: 07 80 has only C3 of block 3 set, so the positions are
        // {0,0,0,1}.
        const int c1 = (byte7 >> (4 + block)) & 1;
        const int c2 = (byte8 >> block) & 1;
        const int c3 = (byte8 >> (4 + block)) & 1;
        positions[block] = 4 * c1 + 2 * c2 + c3;
    }
    return positions;
}

bool AccessBytesConsistent(uint8_t byte6, uint8_t byte7, uint8_t byte8) {
    const unsigned c1 = byte7 >> 4, c2 = byte8 & 0x0F, c3 = byte8 >> 4;
    return (byte6 & 0x0F) == Inverted(c1) && (byte6 >> 4) == Inverted(c2) &&
           (byte7 & 0x0F) == Inverted(c3);
}

bool KeyMayReadKeyB(int trailerPosition, KeySlot key) {
    switch (TrailerAccessFor(trailerPosition).keyBRead) {
        case Access::KeyAOrB:
            return true;
        case Access::KeyA:
            return key == KeySlot::A;
        case Access::KeyB:
            return key == KeySlot::B;
        case Access::Never:
            break;
    }
    return false;
}

// Holds for positions 2, 6 and 7, and for one out of range, which reads as 7.
bool TrailerLockedForGood(int trailerPosition) {
    const TrailerAccess t = TrailerAccessFor(trailerPosition);
    const bool keyBUsable = KeyBUsable(trailerPosition);
    return !Allows(t.keyAWrite, keyBUsable) && !Allows(t.bitsWrite, keyBUsable) &&
           !Allows(t.keyBWrite, keyBUsable);
}

TrailerWriteAssessment AssessTrailerWrite(const uint8_t* block16, int sector) {
    TrailerWriteAssessment out;
    out.sector = sector;
    out.accessBytes = {block16[6], block16[7], block16[8]};
    const AccessPositions positions = DecodeAccessPositions(block16[7], block16[8]);
    // Filled in before the consistency check, so a SectorLost result carries it too, though
    // inconsistent bytes give it no meaning.
    out.trailerPosition = positions[3];
    if (!AccessBytesConsistent(block16[6], block16[7], block16[8])) {
        out.risk = TrailerWriteRisk::SectorLost;
        return out;
    }
    const bool keyBUsable = KeyBUsable(out.trailerPosition);
    // Bits that can be written again can undo anything else they say.
    if (Allows(TrailerAccessFor(out.trailerPosition).bitsWrite, keyBUsable))
        return out;
    // One position governs a group of blocks, so a single bad group can add several block numbers
    // to the lists. Only read and write rights count here, not increment or decrement.
    for (int group = 0; group < 3; ++group) {
        const DataBlockAccess access = DataBlockAccessFor(positions[group]);
        const BlockRange blocks = AccessGroupBlocks(sector, group);
        for (int b = blocks.first; b < blocks.first + blocks.count; ++b) {
            if (!Allows(access.read, keyBUsable))
                out.unreadable.push_back(b);
            if (!Allows(access.write, keyBUsable) && b != kManufacturerBlock)
                out.unwritable.push_back(b);
        }
    }
    // A frozen trailer outranks lost blocks, but the two lists stay filled, so a caller can still
    // name the blocks. Trailer position 4 with data position 2 gives BlocksLost: the bits are
    // fixed, yet key B can still rewrite the keys.
    if (TrailerLockedForGood(out.trailerPosition))
        out.risk = TrailerWriteRisk::TrailerFrozen;
    else if (!out.unreadable.empty() || !out.unwritable.empty())
        out.risk = TrailerWriteRisk::BlocksLost;
    return out;
}

}  // namespace cards
