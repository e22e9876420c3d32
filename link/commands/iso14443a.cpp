// ISO14443A search and halt, Ultralight pages, MIFARE One sectors and value blocks.
#include <algorithm>
#include <array>
#include <cstring>

#include "../src/exchange.h"
#include "command_codes.h"
#include "command_util.h"
#include "decoders.h"
#include "lumarc.h"

namespace {

namespace cmd = lumarc::command;

constexpr int32_t kPageSize = 4;
constexpr int32_t kBlockSize = 16;
constexpr uint32_t kBlocksPerGroup = 4;

// A request may not run past the end of the four-block group holding the first block.
bool CrossesBlockGroup(uint8_t block, uint8_t count) {
    // The low two bits of the block number are its place in the group. Block 5 is at place 1, so a
    // count of 3 gives 4 and passes, while 4 gives 5 and is refused. A count of 0 passes for any
    // block.
    return count + (block & (kBlocksPerGroup - 1)) > kBlocksPerGroup;
}

// Shared by the initialise, increment and decrement exports, which differ only in the command code
// and must hold the call lock already. The request is the block number and then the value, low
// byte first: block 6 with 100 travels as 06 64 00 00 00. Negative values are not refused; -1
// travels as FF FF FF FF.
uint32_t SendValue(uint32_t command, uint32_t block, int32_t value) {
    if (const uint32_t s = lumarc::CheckCall({}, {block}); s != RF_OK) {
        return s;
    }
    uint8_t request[5] = {lumarc::LowByte(block)};
    lumarc::PutLittleEndian32(request + 1, value);
    return lumarc::Exchange(command, request, sizeof request, nullptr, 0, nullptr,
                            lumarc::kCardTimeoutMs);
}

}  // namespace

extern "C" {

// Takes no required pointer and no count, so there is no CheckCall here. Of the mode only the low
// 8 bits travel.
LUMARC_API uint32_t RF_14443A_Find(uint32_t mode, TypeACardInfo* info) {
    std::lock_guard lock(lumarc::CallMutex());
    const uint8_t request[] = {lumarc::LowByte(mode)};
    // Larger than the 15 bytes the decoder accepts at most (12 of UID and 3 more), so that a
    // somewhat longer reply can arrive and be refused by its length.
    std::array<uint8_t, 32> reply{};
    int32_t length = 0;
    const uint32_t status =
        lumarc::Exchange(cmd::k14443AFind, request, sizeof request, reply.data(), reply.size(),
                         &length, lumarc::kCardTimeoutMs);
    if (status != RF_OK) {
        return status;
    }
    // UID, ATQA (2), SAK (1): anything that does not fit the record is a malformed reply.
    TypeACardInfo decoded;
    const uint32_t fit = lumarc::DecodeTypeACard(reply.data(), length, decoded);
    if (fit != RF_OK) {
        return fit;
    }
    // A null info is allowed: the search still runs and its reply is still checked, and only the
    // copy is left out.
    if (info != nullptr) {
        // The UID bytes beyond uidLength stay as the caller had them.
        std::copy_n(decoded.uid, decoded.uidLength, info->uid);
        info->uidLength = decoded.uidLength;
        info->atqa[0] = decoded.atqa[0];
        info->atqa[1] = decoded.atqa[1];
        info->sak = decoded.sak;
    }
    return RF_OK;
}

LUMARC_API uint32_t RF_14443A_Halt(void) {
    std::lock_guard lock(lumarc::CallMutex());
    return lumarc::Exchange(cmd::k14443AHalt, nullptr, 0, nullptr, 0, nullptr,
                            lumarc::kCardTimeoutMs);
}

// The buffer must hold 4 bytes for each page asked for. The call lock spans both the checks and
// the exchange, so another export that takes it cannot come between them.
LUMARC_API uint32_t RF_UL_ReadPage(uint32_t firstPage, uint32_t pageCount, uint8_t* buffer) {
    std::lock_guard lock(lumarc::CallMutex());
    if (const uint32_t s = lumarc::CheckCall({buffer}, {firstPage, pageCount}); s != RF_OK) {
        return s;
    }
    // The product is unsigned and could wrap: 0x40000001 pages would come out as 4 bytes.
    // CheckCall has already refused counts above 255, which keeps it at 1020 or less, so this test
    // must stay behind that one.
    if (kPageSize * pageCount > RF_UL_READ_MAX) {
        return RF_ERR_LENGTH;
    }
    const uint8_t count = lumarc::LowByte(pageCount);
    const uint8_t request[] = {lumarc::LowByte(firstPage), count};
    // Exactly the pages asked for: the count read is not returned, so a short reply would leave
    // stale bytes that look like card data.
    const int32_t size = kPageSize * count;
    int32_t length = 0;
    return lumarc::Exchange(cmd::kUlReadPage, request, sizeof request, buffer, size, &length,
                            lumarc::kCardTimeoutMs, size);
}

LUMARC_API uint32_t RF_UL_WritPage(uint32_t firstPage, uint32_t pageCount, const uint8_t* data) {
    std::lock_guard lock(lumarc::CallMutex());
    if (const uint32_t s = lumarc::CheckCall({data}, {firstPage}); s != RF_OK) {
        return s;
    }
    // This limit stands in for CheckCall's test of the count and also keeps the copy below inside
    // the request array.
    if (pageCount > RF_UL_WRITE_MAX_PAGES) {
        return RF_ERR_LENGTH;
    }
    // The page count is not part of the request; only the length sent reflects it. Two pages make
    // 1 + 8 = 9 bytes, and a count of 0 sends the page number alone.
    std::array<uint8_t, 1 + kPageSize * RF_UL_WRITE_MAX_PAGES> request{lumarc::LowByte(firstPage)};
    const auto dataLength = static_cast<int32_t>(kPageSize * pageCount);
    if (dataLength > 0) {
        std::memcpy(request.data() + 1, data, static_cast<size_t>(dataLength));
    }
    return lumarc::Exchange(cmd::kUlWritePage, request.data(), 1 + dataLength, nullptr, 0, nullptr,
                            lumarc::kCardTimeoutMs);
}

LUMARC_API uint32_t RF_M1_AuthSector(uint32_t block, uint32_t keyType, uint32_t keyMode,
                                     const uint8_t* key) {
    std::lock_guard lock(lumarc::CallMutex());
    if (const uint32_t s = lumarc::CheckCall({key}, {block}); s != RF_OK) {
        return s;
    }
    // The request is block, key type, key mode and then the key from index 3, which fills the 9
    // bytes exactly. Type and mode are cut to their low 8 bits without an error, while a block
    // above 255 has been refused.
    uint8_t request[9] = {lumarc::LowByte(block), lumarc::LowByte(keyType),
                          lumarc::LowByte(keyMode)};
    // Six bytes are read whatever the caller's array holds, so a key must be at least that long.
    std::memcpy(request + 3, key, 6);
    return lumarc::Exchange(cmd::kM1AuthSector, request, sizeof request, nullptr, 0, nullptr,
                            lumarc::kCardTimeoutMs);
}

LUMARC_API uint32_t RF_M1_ReadBlock(uint32_t block, uint8_t* buffer, uint32_t blockCount) {
    std::lock_guard lock(lumarc::CallMutex());
    if (const uint32_t s = lumarc::CheckCall({buffer}, {block, blockCount}); s != RF_OK) {
        return s;
    }
    const uint8_t first = lumarc::LowByte(block);
    const uint8_t count = lumarc::LowByte(blockCount);
    // Besides keeping to one group, this limits the count to 4, so at most 64 bytes are requested
    // into the caller's buffer, which must hold 16 for each block.
    if (CrossesBlockGroup(first, count)) {
        return RF_ERR_LENGTH;
    }
    const uint8_t request[] = {first, count};
    int32_t length = 0;
    // Exactly the blocks asked for: the count read is not returned.
    return lumarc::Exchange(cmd::kM1ReadBlock, request, sizeof request, buffer, kBlockSize * count,
                            &length, lumarc::kCardTimeoutMs, kBlockSize * count);
}

LUMARC_API uint32_t RF_M1_WriteBlock(uint32_t block, const uint8_t* data, uint32_t blockCount) {
    std::lock_guard lock(lumarc::CallMutex());
    if (const uint32_t s = lumarc::CheckCall({data}, {block, blockCount}); s != RF_OK) {
        return s;
    }
    const uint8_t first = lumarc::LowByte(block);
    const uint8_t count = lumarc::LowByte(blockCount);
    // The request array has room for four blocks and no more. Without this test a count of 5 would
    // copy 80 bytes into the 64 behind the block number.
    if (CrossesBlockGroup(first, count)) {
        return RF_ERR_LENGTH;
    }
    // As with the page write, the count does not travel: two blocks are sent as 1 + 32 = 33 bytes.
    std::array<uint8_t, 1 + kBlockSize * kBlocksPerGroup> request{first};
    const int32_t dataLength = kBlockSize * count;
    if (dataLength > 0) {
        std::memcpy(request.data() + 1, data, static_cast<size_t>(dataLength));
    }
    return lumarc::Exchange(cmd::kM1WriteBlock, request.data(), 1 + dataLength, nullptr, 0, nullptr,
                            lumarc::kCardTimeoutMs);
}

LUMARC_API uint32_t RF_M1_ValueInit(uint32_t block, int32_t value) {
    std::lock_guard lock(lumarc::CallMutex());
    return SendValue(cmd::kM1ValueInit, block, value);
}

LUMARC_API uint32_t RF_M1_ValueRead(uint32_t block, int32_t* value) {
    std::lock_guard lock(lumarc::CallMutex());
    if (const uint32_t s = lumarc::CheckCall({value}, {block}); s != RF_OK) {
        return s;
    }
    const uint8_t request[] = {lumarc::LowByte(block)};
    // The reply goes into a local array first, so the caller's value changes only after status and
    // length have both been found good. The bytes 64 00 00 00 then become 100.
    uint8_t reply[4] = {};
    int32_t length = 0;
    const uint32_t status = lumarc::Exchange(cmd::kM1ValueRead, request, sizeof request, reply,
                                             sizeof reply, &length, lumarc::kCardTimeoutMs);
    if (status != RF_OK) {
        return status;
    }
    // A shorter answer would leave part of the value as it was: a wrong number, not a value.
    if (length != static_cast<int32_t>(sizeof reply)) {
        return RF_ERR_LENGTH;
    }
    *value = lumarc::GetLittleEndian32(reply);
    return RF_OK;
}

LUMARC_API uint32_t RF_M1_ValueIncrement(uint32_t block, int32_t value) {
    std::lock_guard lock(lumarc::CallMutex());
    return SendValue(cmd::kM1ValueIncrement, block, value);
}

LUMARC_API uint32_t RF_M1_ValueDecrement(uint32_t block, int32_t value) {
    std::lock_guard lock(lumarc::CallMutex());
    return SendValue(cmd::kM1ValueDecrement, block, value);
}

LUMARC_API uint32_t RF_M1_ValueBackup(uint32_t sourceBlock, uint32_t targetBlock) {
    std::lock_guard lock(lumarc::CallMutex());
    if (const uint32_t s = lumarc::CheckCall({}, {sourceBlock, targetBlock}); s != RF_OK) {
        return s;
    }
    // The order of the two bytes tells source from target, source first. The value itself does not
    // pass through the host, as no reply data is asked for.
    const uint8_t request[] = {lumarc::LowByte(sourceBlock), lumarc::LowByte(targetBlock)};
    return lumarc::Exchange(cmd::kM1ValueBackup, request, sizeof request, nullptr, 0, nullptr,
                            lumarc::kCardTimeoutMs);
}

}  // extern "C"
