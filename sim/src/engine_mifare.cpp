// MIFARE One 1K and 4K (after the MIFARE Classic datasheets): geometry, access conditions,
// authentication, block and value commands.
#include <algorithm>
#include <cstring>

#include "engine.h"
#include "engine_common.h"

namespace lumarcsim {

namespace {

// Operations checked against the access conditions.
enum M1Op { kRead = 0, kWrite = 1, kIncrement = 2, kDecrement = 3 };

// Data blocks: allowed keys per C1C2C3 (bit 0 key A, bit 1 key B) for read, write, increment,
// and decrement/transfer/restore, as the MIFARE Classic datasheet tabulates them.
constexpr std::uint8_t kDataAccess[8][4] = {
    {3, 3, 3, 3},  // 000 transport configuration
    {3, 0, 0, 3},  // 001 value block
    {3, 0, 0, 0},  // 010 read only
    {2, 2, 0, 0},  // 011
    {3, 2, 0, 0},  // 100
    {2, 0, 0, 0},  // 101
    {3, 2, 2, 3},  // 110 value block
    {0, 0, 0, 0},  // 111 never
};

// Sector trailer: write key A, read access bits, write access bits, read key B, write key B.
enum TrailerOp { kWriteKeyA = 0, kReadAccess = 1, kWriteAccess = 2, kReadKeyB = 3, kWriteKeyB = 4 };
// Indexed by the C1C2C3 bits of group 3 and then by TrailerOp, with the same key bits as
// kDataAccess. There is no column for reading key A, because no setting allows it. In rows 000,
// 001 and 010 key A may read key B.
constexpr std::uint8_t kTrailerAccess[8][5] = {
    {1, 1, 0, 1, 1},  // 000
    {1, 1, 1, 1, 1},  // 001 transport configuration
    {0, 1, 0, 1, 0},  // 010
    {2, 3, 2, 0, 2},  // 011
    {2, 3, 0, 0, 2},  // 100
    {0, 3, 2, 0, 0},  // 101
    {0, 3, 0, 0, 0},  // 110
    {0, 3, 0, 0, 0},  // 111
};

// Key B is readable, so it may not serve for authentication of that sector.
bool KeyBReadable(int trailerBits) {
    return kTrailerAccess[trailerBits][kReadKeyB] != 0;
}

// Picks which of the four sets of access bits in the trailer governs a block. In a 16-block sector
// five blocks share one set: block 140 has offset 12 and falls in group 2, while block 143 has
// offset 15 and is the trailer, group 3.
int GroupOf(int block) {
    if (block < 128)
        return block % 4;
    int offset = (block - 128) % 16;
    return offset == 15 ? 3 : offset / 5;
}

// The standard value format: value, inverted value, value (least significant byte first), then
// the address, inverted, plain, inverted.
void PutValue(std::uint8_t* block, std::int32_t value, std::uint8_t addr) {
    // Shifting the unsigned copy keeps negative values well defined. Value 100 with address 5
    // gives 64 00 00 00, 9B FF FF FF, 64 00 00 00, 05 FA 05 FA.
    std::uint32_t v = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) {
        auto b = static_cast<std::uint8_t>(v >> (8 * i));
        block[i] = b;
        block[4 + i] = static_cast<std::uint8_t>(~b);
        block[8 + i] = b;
    }
    block[12] = addr;
    block[13] = static_cast<std::uint8_t>(~addr);
    block[14] = addr;
    block[15] = static_cast<std::uint8_t>(~addr);
}

std::int32_t LittleEndian32(Span d) {
    // The top byte is widened to unsigned before the shift, since as an int a byte of 0x80 or more
    // would be shifted into the sign bit. The caller must pass at least four bytes; FF FF FF FF
    // gives -1.
    std::uint32_t v = d[0] | d[1] << 8 | d[2] << 16 | static_cast<std::uint32_t>(d[3]) << 24;
    return static_cast<std::int32_t>(v);
}

// A block past the end of the card counts as no trailer. The callers then go on to CheckM1Access,
// which answers kOutOfRange before memory is indexed.
bool IsTrailer(CardFamily family, int block) {
    return block < M1Blocks(family) && block == M1TrailerOf(M1SectorOf(block));
}

}  // namespace

std::span<const Engine::Command> Engine::MifareCommands() {
    // Static, because the returned span only points at the table and must stay valid after the
    // call.
    static constexpr Command kTable[] = {
        {0x11, &Engine::M1Auth, OnRefusal::EndSelection},
        {0x12, &Engine::M1Read, OnRefusal::EndSelection},
        {0x13, &Engine::M1Write, OnRefusal::EndSelection},
        {0x14, &Engine::M1ValueInit, OnRefusal::EndSelection},
        {0x15, &Engine::M1ValueRead, OnRefusal::EndSelection},
        {0x16, &Engine::M1Increment, OnRefusal::EndSelection},
        {0x17, &Engine::M1Decrement, OnRefusal::EndSelection},
        {0x18, &Engine::M1Restore, OnRefusal::EndSelection},
    };
    return kTable;
}

// --- geometry ---------------------------------------------------------------------------------

int M1Blocks(CardFamily family) {
    // The first 32 sectors have 4 blocks and the later ones 16, so the 4K card has 32 * 4 + 8 * 16
    // = 256 blocks. Families without a case of their own get 64; M1Card turns away those that are
    // not MIFARE before a command asks.
    switch (family) {
        case CardFamily::MifareMini:
            return 20;
        case CardFamily::Mifare2K:
            return 128;
        case CardFamily::Mifare4K:
            return 256;
        default:
            return 64;
    }
}
// Block 200 lies in sector 32 + 72 / 16 = 36, whose first block is 192 and whose trailer is 207.
// M1FirstBlock and M1TrailerOf must keep to the same split at block 128 and sector 32.
int M1SectorOf(int block) {
    return block < 128 ? block / 4 : 32 + (block - 128) / 16;
}
int M1FirstBlock(int sector) {
    return sector < 32 ? sector * 4 : 128 + (sector - 32) * 16;
}
int M1TrailerOf(int sector) {
    return sector < 32 ? sector * 4 + 3 : 128 + (sector - 32) * 16 + 15;
}

// Returns C1C2C3 of one group as a number from 0 to 7, or nothing if the stored bits contradict
// their inverted copies. With bytes 6 to 8 at FF 07 80, group 0 gives 000 and group 3 gives 001,
// the transport configuration.
std::optional<int> M1AccessBits(const std::uint8_t* trailer, int group) {
    std::uint8_t b6 = trailer[6], b7 = trailer[7], b8 = trailer[8];
    int c1 = (b7 >> (4 + group)) & 1, c2 = (b8 >> group) & 1, c3 = (b8 >> (4 + group)) & 1;
    int nc1 = (b6 >> group) & 1, nc2 = (b6 >> (4 + group)) & 1, nc3 = (b7 >> group) & 1;
    // Each bit must differ from its inverted copy; one equal pair makes the group invalid.
    if (c1 == nc1 || c2 == nc2 || c3 == nc3)
        return std::nullopt;
    return c1 << 2 | c2 << 1 | c3;
}

// One inconsistent group blocks the whole sector. Authentication, reads and writes all test for
// it, so these commands cannot repair a trailer once its access bits are inconsistent.
bool M1SectorBlocked(const std::uint8_t* trailer) {
    for (int group = 0; group < 4; ++group) {
        if (!M1AccessBits(trailer, group))
            return true;
    }
    return false;
}

bool M1IsValueBlock(const std::uint8_t* b) {
    // The three copies of the value must agree, and so must the four address bytes below. A block
    // of zeros fails at once, because its inverted copy would have to be FF.
    for (int i = 0; i < 4; ++i) {
        if (b[i] != b[8 + i] || b[i] != static_cast<std::uint8_t>(~b[4 + i]))
            return false;
    }
    return b[12] == b[14] && b[13] == b[15] && b[12] == static_cast<std::uint8_t>(~b[13]);
}

// --- commands ---------------------------------------------------------------------------------

Engine::Card* Engine::M1Card(std::uint8_t* st) {
    // The selected card if it is a MIFARE one. On null, st holds the status to answer with;
    // otherwise st is left alone.
    Card* c = Selected();
    if (c == nullptr) {
        *st = status::kNoCard;
        return nullptr;
    }
    if (!IsMifare(c->spec.family)) {
        *st = status::kNotSupported;
        return nullptr;
    }
    return c;
}

// Returns 0 if the operation is allowed, else the status to refuse with. The order of the tests
// matters: the range check guards the index into memory, and the test for a blocked sector guards
// the two dereferences of access bits below.
std::uint8_t Engine::CheckM1Access(Card& card, int block, int op) {
    if (block >= M1Blocks(card.spec.family))
        return status::kOutOfRange;
    int sector = M1SectorOf(block);
    // Only the sector authenticated last is open. HaltTypeA sets authSector_ to -1, which matches
    // no sector.
    if (sector != authSector_)
        return status::kWrongState;
    const std::uint8_t* trailer =
        &card.spec.memory[static_cast<std::size_t>(M1TrailerOf(sector)) * 16];
    if (M1SectorBlocked(trailer))
        return status::kSectorBlocked;
    auto tbits = M1AccessBits(trailer, 3);
    auto bits = M1AccessBits(trailer, GroupOf(block));
    // A key B that can be read is plain data. M1Auth still accepts it, but every access made with
    // it is refused here.
    if (authKeyB_ && KeyBReadable(*tbits))
        return status::kAccessDenied;
    if (block == 0 && op != kRead)
        return status::kAccessDenied;  // manufacturer block
    std::uint8_t key = authKeyB_ ? 2 : 1;
    // The trailer has its own table, so its bits must not reach kDataAccess. Reading is allowed as
    // such and M1Read masks the parts; writing is refused because M1Write checks trailers itself.
    if (block == M1TrailerOf(sector))
        return op == kRead ? 0 : status::kAccessDenied;
    // With bits 110 the row is {3, 2, 2, 3}: a write with key A gives 2 & 1 = 0 and is refused, a
    // decrement gives 3 & 1 = 1 and passes.
    return (kDataAccess[*bits][op] & key) != 0 ? 0 : status::kAccessDenied;
}

EngineResult Engine::M1Auth(Span d) {
    // Block, key type, key mode and the six key bytes.
    if (d.size() != 9)
        return Fail(status::kBadRequest);
    std::uint8_t st = 0;
    Card* c = M1Card(&st);
    if (c == nullptr)
        return Fail(st);
    int block = d[0];
    std::uint8_t keyType = d[1], keyMode = d[2];
    if ((keyType != 0x60 && keyType != 0x61) || keyMode != 0x80)
        return Fail(status::kBadRequest);
    if (block >= M1Blocks(c->spec.family))
        return Fail(status::kOutOfRange);
    int sector = M1SectorOf(block);
    const std::uint8_t* trailer =
        &c->spec.memory[static_cast<std::size_t>(M1TrailerOf(sector)) * 16];
    // Key A fills trailer bytes 0 to 5 and key B bytes 10 to 15. The size check above makes the
    // comparison cover exactly six bytes.
    const std::uint8_t* key = keyType == 0x60 ? trailer : trailer + 10;
    if (M1SectorBlocked(trailer))
        return Fail(status::kSectorBlocked);
    if (!std::equal(d.begin() + 3, d.end(), key)) {
        // A failed authentication leaves the card mute until the next request.
        Deselect();
        return Fail(status::kAuthFailed);
    }
    // Replaces the sector opened before, so one sector is open at a time. The key used is kept
    // because the access tables depend on it.
    authSector_ = sector;
    authKeyB_ = keyType == 0x61;
    return Ok();
}

EngineResult Engine::M1Read(Span d) {
    // First block and a count of 1 to 4.
    if (d.size() != 2 || d[1] == 0 || d[1] > 4)
        return Fail(status::kBadRequest);
    std::uint8_t st = 0;
    Card* c = M1Card(&st);
    if (c == nullptr)
        return Fail(st);
    int first = d[0], count = d[1];
    Bytes out;
    for (int b = first; b < first + count; ++b) {
        // A refusal at any block drops what was collected so far. A range that runs into the next
        // sector therefore fails as a whole with kWrongState.
        if (std::uint8_t s = CheckM1Access(*c, b, kRead))
            return Fail(s);
        const std::uint8_t* blk = &c->spec.memory[static_cast<std::size_t>(b) * 16];
        if (b == M1TrailerOf(M1SectorOf(b))) {
            // Dereferenced without a test, because CheckM1Access has just refused blocked sectors.
            int tbits = *M1AccessBits(blk, 3);
            std::uint8_t key = authKeyB_ ? 2 : 1;
            // Parts the key may not read stay zero. With trailer bits 011 key A gets the access
            // bytes 6 to 9, while key B comes back as zeros.
            Bytes t(16, 0);  // key A never reads back
            if (kTrailerAccess[tbits][kReadAccess] & key)
                std::copy(blk + 6, blk + 10, t.begin() + 6);
            if (kTrailerAccess[tbits][kReadKeyB] & key)
                std::copy(blk + 10, blk + 16, t.begin() + 10);
            out.insert(out.end(), t.begin(), t.end());
        } else {
            out.insert(out.end(), blk, blk + 16);
        }
    }
    return Ok(out);
}

EngineResult Engine::M1Write(Span d) {
    // The first block number, then one to four whole blocks: 17, 33, 49 or 65 bytes.
    if (d.size() < 17 || (d.size() - 1) % 16 != 0 || d.size() > 65)
        return Fail(status::kBadRequest);
    std::uint8_t st = 0;
    Card* c = M1Card(&st);
    if (c == nullptr)
        return Fail(st);
    int first = d[0];
    int count = static_cast<int>((d.size() - 1) / 16);
    std::uint8_t key = authKeyB_ ? 2 : 1;
    // Check every block before writing any.
    for (int b = first; b < first + count; ++b) {
        // CheckM1Access refuses every trailer write, so the trailer of the open sector is checked
        // here against kTrailerAccess. A trailer of another sector falls through and gets
        // kWrongState.
        if (IsTrailer(c->spec.family, b) && M1SectorOf(b) == authSector_) {
            const std::uint8_t* t = &c->spec.memory[static_cast<std::size_t>(b) * 16];
            if (M1SectorBlocked(t))
                return Fail(status::kSectorBlocked);
            auto tbits = M1AccessBits(t, 3);
            if (authKeyB_ && KeyBReadable(*tbits))
                return Fail(status::kAccessDenied);
            const auto& row = kTrailerAccess[*tbits];
            // One writable part is enough to accept the trailer; the parts that are not writable
            // are silently kept in the second loop.
            if (!((row[kWriteKeyA] | row[kWriteAccess] | row[kWriteKeyB]) & key))
                return Fail(status::kAccessDenied);
            continue;
        }
        if (std::uint8_t s = CheckM1Access(*c, b, kWrite))
            return Fail(s);
    }
    for (int i = 0; i < count; ++i) {
        int b = first + i;
        Span in = d.subspan(1 + 16 * static_cast<std::size_t>(i), 16);
        std::uint8_t* blk = &c->spec.memory[static_cast<std::size_t>(b) * 16];
        if (b == M1TrailerOf(M1SectorOf(b))) {
            // The parts the access bits allow are written, the others kept.
            const auto& row = kTrailerAccess[*M1AccessBits(blk, 3)];
            // Starts from the stored trailer, and row was read from it before any change, so the
            // new access bits have no say in this write.
            Bytes next(blk, blk + 16);
            if (row[kWriteKeyA] & key)
                std::copy(in.begin(), in.begin() + 6, next.begin());
            if (row[kWriteAccess] & key)
                std::copy(in.begin() + 6, in.begin() + 10, next.begin() + 6);
            if (row[kWriteKeyB] & key)
                std::copy(in.begin() + 10, in.end(), next.begin() + 10);
            // A trailer is the last block of its sector, and blocks beyond it were refused above.
            // New access bits therefore take effect from the next command on.
            std::copy(next.begin(), next.end(), blk);
        } else {
            std::copy(in.begin(), in.end(), blk);
        }
    }
    return Ok();
}

// A write of the value format, the block number as its address.
EngineResult Engine::M1ValueInit(Span d) {
    if (d.size() != 5)
        return Fail(status::kBadRequest);
    std::uint8_t st = 0;
    Card* c = M1Card(&st);
    if (c == nullptr)
        return Fail(st);
    int block = d[0];
    // Tested first, so that a trailer answers kAccessDenied even when its sector is not open.
    if (IsTrailer(c->spec.family, block))
        return Fail(status::kAccessDenied);
    if (std::uint8_t s = CheckM1Access(*c, block, kWrite))
        return Fail(s);
    PutValue(&c->spec.memory[static_cast<std::size_t>(block) * 16], LittleEndian32(d.subspan(1)),
             static_cast<std::uint8_t>(block));
    return Ok();
}

EngineResult Engine::M1ValueRead(Span d) {
    if (d.size() != 1)
        return Fail(status::kBadRequest);
    std::uint8_t st = 0;
    Card* c = M1Card(&st);
    if (c == nullptr)
        return Fail(st);
    int block = d[0];
    // Needed because CheckM1Access lets a trailer be read, and this path has none of the masking
    // that M1Read does.
    if (IsTrailer(c->spec.family, block))
        return Fail(status::kNotValueBlock);
    if (std::uint8_t s = CheckM1Access(*c, block, kRead))
        return Fail(s);
    const std::uint8_t* b = &c->spec.memory[static_cast<std::size_t>(block) * 16];
    if (!M1IsValueBlock(b))
        return Fail(status::kNotValueBlock);
    // The value is stored least significant byte first and goes out in that order, without its
    // address.
    return Ok(Bytes(b, b + 4));
}

EngineResult Engine::M1Increment(Span d) {
    return M1AddValue(d, true);
}

EngineResult Engine::M1Decrement(Span d) {
    return M1AddValue(d, false);
}

// Increment or decrement, then transfer into the same block.
EngineResult Engine::M1AddValue(Span d, bool increment) {
    if (d.size() != 5)
        return Fail(status::kBadRequest);
    std::uint8_t st = 0;
    Card* c = M1Card(&st);
    if (c == nullptr)
        return Fail(st);
    int block = d[0];
    if (IsTrailer(c->spec.family, block))
        return Fail(status::kAccessDenied);
    // Both the operation and the transfer must be allowed. With bits 001 an increment fails here
    // although the transfer alone would pass; with bits 110 it needs key B.
    if (std::uint8_t s = CheckM1Access(*c, block, increment ? kIncrement : kDecrement))
        return Fail(s);
    if (std::uint8_t s = CheckM1Access(*c, block, kDecrement))
        return Fail(s);  // the transfer
    std::uint8_t* b = &c->spec.memory[static_cast<std::size_t>(block) * 16];
    if (!M1IsValueBlock(b))
        return Fail(status::kNotValueBlock);
    // Computed in 64 bits so that the range can be tested: 2147483647 + 1 is refused and the block
    // stays as it was. The operand is signed, so a negative one reverses the direction.
    std::int64_t v = LittleEndian32(Span(b, 4));
    std::int64_t operand = LittleEndian32(d.subspan(1));
    std::int64_t result = increment ? v + operand : v - operand;
    if (result > INT32_MAX || result < INT32_MIN)
        return Fail(status::kValueOverflow);
    // Passes the old address back in, so only the value changes.
    PutValue(b, static_cast<std::int32_t>(result), b[12]);
    return Ok();
}

// Restore from the source, transfer into the target.
EngineResult Engine::M1Restore(Span d) {
    if (d.size() != 2)
        return Fail(status::kBadRequest);
    std::uint8_t st = 0;
    Card* c = M1Card(&st);
    if (c == nullptr)
        return Fail(st);
    int block = d[0], target = d[1];
    if (IsTrailer(c->spec.family, block) || IsTrailer(c->spec.family, target))
        return Fail(status::kAccessDenied);
    // Both blocks must lie in the one open sector, since each is checked against authSector_.
    if (std::uint8_t s = CheckM1Access(*c, block, kDecrement))
        return Fail(s);
    if (std::uint8_t s = CheckM1Access(*c, target, kDecrement))
        return Fail(s);
    if (target == 0)
        return Fail(status::kAccessDenied);
    const std::uint8_t* source = &c->spec.memory[static_cast<std::size_t>(block) * 16];
    if (!M1IsValueBlock(source))
        return Fail(status::kNotValueBlock);
    // Copies all 16 bytes, so the target also takes over the address bytes of the source.
    std::memcpy(&c->spec.memory[static_cast<std::size_t>(target) * 16], source, 16);
    return Ok();
}

}  // namespace lumarcsim
