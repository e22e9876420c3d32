#include "access_conditions.h"

#include <cstdio>

// Marks texts the console translates; this file builds without Qt too.
#ifndef QT_TRANSLATE_NOOP
#define QT_TRANSLATE_NOOP(scope, x) x
#endif

namespace memcard {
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

uint8_t Inverted(unsigned nibble) {
    return static_cast<uint8_t>(~nibble & 0x0F);
}

}  // namespace

const char* AccessText(Access access) {
    switch (access) {
        case Access::KeyAOrB:
            return QT_TRANSLATE_NOOP("CDlgMifareOne", "Key A|B");
        case Access::KeyA:
            return QT_TRANSLATE_NOOP("CDlgMifareOne", "Key A");
        case Access::KeyB:
            return QT_TRANSLATE_NOOP("CDlgMifareOne", "Key B");
        case Access::Never:
            break;
    }
    return QT_TRANSLATE_NOOP("CDlgMifareOne", "Never");
}

DataBlockAccess DataBlockAccessFor(int position) {
    return kDataBlockTable[InRange(position) ? position : 8];
}

TrailerAccess TrailerAccessFor(int position) {
    return kTrailerTable[InRange(position) ? position : 7];
}

std::string AccessListEntryText(int position) {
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

bool TrailerLockedForGood(int trailerPosition) {
    const TrailerAccess t = TrailerAccessFor(trailerPosition);
    return t.keyAWrite == Access::Never && t.bitsWrite == Access::Never &&
           t.keyBWrite == Access::Never;
}

TrailerWriteRisk AssessTrailerWrite(const uint8_t* block16) {
    if (!AccessBytesConsistent(block16[6], block16[7], block16[8])) {
        return TrailerWriteRisk::SectorLost;
    }
    if (TrailerLockedForGood(DecodeAccessPositions(block16[7], block16[8])[3])) {
        return TrailerWriteRisk::TrailerFrozen;
    }
    return TrailerWriteRisk::None;
}

bool IsTrailerBlock(int block) {
    return block < 128 ? block % 4 == 3 : block % 16 == 15;
}

int SectorOfBlock(int block) {
    return block < 128 ? block / 4 : 32 + (block - 128) / 16;
}

int SectorFirstBlock(int sector) {
    return sector < 32 ? 4 * sector : 128 + 16 * (sector - 32);
}

int SectorBlockCount(int sector) {
    return sector < 32 ? 4 : 16;
}

int SectorViewCount(int sector) {
    return (SectorBlockCount(sector) - 1) / 3;
}

int ViewRowBlock(int sector, int view, int row) {
    const int first = SectorFirstBlock(sector);
    if (row == 3) {
        return first + SectorBlockCount(sector) - 1;
    }
    return first + 3 * view + row;
}

int SectorDataBlocks(int sector) {
    return SectorBlockCount(sector) - 1;
}

std::string TrailerWriteWarning(const uint8_t* block16, int block) {
    const int sector = SectorOfBlock(block);
    char text[512];
    switch (AssessTrailerWrite(block16)) {
        case TrailerWriteRisk::None:
            return {};
        case TrailerWriteRisk::SectorLost:
            std::snprintf(text, sizeof text,
                          "The access bytes %02X%02X%02X are not a valid encoding: the inverted "
                          "bits do not match the plain bits.\n"
                          "The card will block sector %d for good: all its blocks, key A and key "
                          "B included, can never be read or written again.\n\n"
                          "Write the trailer anyway?",
                          block16[6], block16[7], block16[8], sector);
            return text;
        case TrailerWriteRisk::TrailerFrozen: {
            const int p = DecodeAccessPositions(block16[7], block16[8])[3];
            std::snprintf(text, sizeof text,
                          "Trailer access bits C1 C2 C3 = %s make the trailer of sector %d "
                          "unwritable for good: key A, the access bits and key B can never be "
                          "changed again, so the access conditions of all its blocks stay as "
                          "written.\n\n"
                          "Write the trailer anyway?",
                          AccessListEntryText(p).c_str(), sector);
            return text;
        }
    }
    return {};
}

}  // namespace memcard
