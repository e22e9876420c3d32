// ISO15693 vicinity cards: inventory, addressed state commands, blocks, AFI, DSFID, system info.
#include <array>
#include <cstring>

#include "../src/exchange.h"
#include "command_codes.h"
#include "command_util.h"
#include "decoders.h"
#include "lumarc.h"

namespace {

namespace cmd = lumarc::command;

constexpr size_t kUidSize = RF_15693_UID_SIZE;
constexpr int32_t kBlockSize = 4;

// Sends the 8 UID bytes straight from the caller's array. The exports that use it have checked the
// pointer and hold the call lock.
uint32_t SendUid(uint32_t command, const uint8_t* uid) {
    return lumarc::Exchange(command, uid, kUidSize, nullptr, 0, nullptr, lumarc::kCardTimeoutMs);
}

// One leading byte followed by the UID.
uint32_t SendByteAndUid(uint32_t command, uint8_t first, const uint8_t* uid) {
    std::array<uint8_t, 1 + kUidSize> request{first};
    std::memcpy(request.data() + 1, uid, kUidSize);
    return lumarc::Exchange(command, request.data(), request.size(), nullptr, 0, nullptr,
                            lumarc::kCardTimeoutMs);
}

// First block, block count, UID.
std::array<uint8_t, 2 + kUidSize> BlockRangeRequest(uint32_t firstBlock, uint32_t blockCount,
                                                    const uint8_t* uid) {
    // The count byte is passed on as the caller gave it, which is the number of blocks minus one,
    // not the number itself.
    std::array<uint8_t, 2 + kUidSize> request{lumarc::LowByte(firstBlock),
                                              lumarc::LowByte(blockCount)};
    std::memcpy(request.data() + 2, uid, kUidSize);
    return request;
}

}  // namespace

extern "C" {

LUMARC_API uint32_t RF_15693_Inventory(uint32_t mode, uint8_t* dsfid, uint8_t* uid) {
    std::lock_guard lock(lumarc::CallMutex());
    if (const uint32_t s = lumarc::CheckCall({dsfid, uid}); s != RF_OK) {
        return s;
    }
    const uint8_t request[] = {lumarc::LowByte(mode)};
    // A usable answer takes 9 bytes, DSFID and UID; the decoder ignores what follows them.
    std::array<uint8_t, 32> reply{};
    int32_t length = 0;
    const uint32_t status =
        lumarc::Exchange(cmd::k15693Inventory, request, sizeof request, reply.data(), reply.size(),
                         &length, lumarc::kCardTimeoutMs);
    if (status != RF_OK) {
        return status;
    }
    // CheckCall has refused null pointers, so dsfid can be dereferenced here. Both outputs keep
    // their old contents if the reply is too short.
    return lumarc::DecodeInventory(reply.data(), length, *dsfid, uid);
}

// This export and the next two have the same shape: check the connection and the UID pointer, then
// send the UID under their own command code. No reply data is expected, so the status is the whole
// result.
LUMARC_API uint32_t RF_15693_StayQuiet(const uint8_t* uid) {
    std::lock_guard lock(lumarc::CallMutex());
    if (const uint32_t s = lumarc::CheckCall({uid}); s != RF_OK) {
        return s;
    }
    return SendUid(cmd::k15693StayQuiet, uid);
}

LUMARC_API uint32_t RF_15693_Select(const uint8_t* uid) {
    std::lock_guard lock(lumarc::CallMutex());
    if (const uint32_t s = lumarc::CheckCall({uid}); s != RF_OK) {
        return s;
    }
    return SendUid(cmd::k15693Select, uid);
}

LUMARC_API uint32_t RF_15693_ResetToReady(const uint8_t* uid) {
    std::lock_guard lock(lumarc::CallMutex());
    if (const uint32_t s = lumarc::CheckCall({uid}); s != RF_OK) {
        return s;
    }
    return SendUid(cmd::k15693ResetToReady, uid);
}

// The buffer must have RF_15693_READ_BUFFER_SIZE bytes however few blocks are asked for, because
// that size, not one derived from the count, is the capacity given to the exchange. No exact reply
// size is demanded either, so the caller has to go by length. That pointer is not among the
// required ones and is passed on as it came.
LUMARC_API uint32_t RF_15693_ReadBlock(uint32_t firstBlock, uint32_t blockCount, const uint8_t* uid,
                                       uint8_t* buffer, int32_t* length) {
    std::lock_guard lock(lumarc::CallMutex());
    if (const uint32_t s = lumarc::CheckCall({uid, buffer}, {firstBlock, blockCount}); s != RF_OK) {
        return s;
    }
    const auto request = BlockRangeRequest(firstBlock, blockCount, uid);
    return lumarc::Exchange(cmd::k15693ReadBlock, request.data(), request.size(), buffer,
                            RF_15693_READ_BUFFER_SIZE, length, lumarc::kCardTimeoutMs);
}

// n is the number of blocks minus one, so data must hold 4 * (n + 1) bytes. With n = 0 one block
// is written and the request is 2 + 8 + 4 = 14 bytes; with n = 1 it is 18.
LUMARC_API uint32_t RF_15693_WriteBlock(uint32_t firstBlock, int32_t n, const uint8_t* uid,
                                        const uint8_t* data) {
    std::lock_guard lock(lumarc::CallMutex());
    if (const uint32_t s = lumarc::CheckCall({uid, data}, {firstBlock}); s != RF_OK) {
        return s;
    }
    // n is signed and is tested in full width before it is narrowed. Without the lower bound, -1
    // would travel as 255 with no data behind it. The upper bound is the one the request array is
    // sized for.
    if (n < 0 || n > RF_15693_WRITE_MAX_N) {
        return RF_ERR_LENGTH;
    }
    std::array<uint8_t, 2 + kUidSize + kBlockSize*(RF_15693_WRITE_MAX_N + 1)> request{
        lumarc::LowByte(firstBlock), lumarc::LowByte(n)};
    // The UID sits between the two leading bytes and the block data, so the data starts at index
    // 10.
    std::memcpy(request.data() + 2, uid, kUidSize);
    const int32_t dataLength = kBlockSize * (n + 1);
    std::memcpy(request.data() + 2 + kUidSize, data, static_cast<size_t>(dataLength));
    return lumarc::Exchange(cmd::k15693WriteBlock, request.data(), 2 + kUidSize + dataLength,
                            nullptr, 0, nullptr, lumarc::kCardTimeoutMs);
}

LUMARC_API uint32_t RF_15693_GetBlockStatus(uint32_t firstBlock, uint32_t blockCount,
                                            const uint8_t* uid, uint8_t* buffer) {
    std::lock_guard lock(lumarc::CallMutex());
    if (const uint32_t s = lumarc::CheckCall({uid, buffer}, {firstBlock, blockCount}); s != RF_OK) {
        return s;
    }
    const auto request = BlockRangeRequest(firstBlock, blockCount, uid);
    // One status byte per block; the count byte is the number of blocks minus one, as on the
    // air. The count read is not returned, so exactly that many bytes must come.
    const int32_t size = lumarc::LowByte(blockCount) + 1;
    int32_t length = 0;
    return lumarc::Exchange(cmd::k15693GetBlockStatus, request.data(), request.size(), buffer, size,
                            &length, lumarc::kCardTimeoutMs, size);
}

LUMARC_API uint32_t RF_15693_LockBlock(uint32_t block, const uint8_t* uid) {
    std::lock_guard lock(lumarc::CallMutex());
    if (const uint32_t s = lumarc::CheckCall({uid}, {block}); s != RF_OK) {
        return s;
    }
    // The block number goes in front of the UID, although the export takes them in the same order
    // only here; the AFI and DSFID exports take the UID first and send it last.
    return SendByteAndUid(cmd::k15693LockBlock, lumarc::LowByte(block), uid);
}

LUMARC_API uint32_t RF_15693_WriteAFI(const uint8_t* uid, uint32_t afi) {
    std::lock_guard lock(lumarc::CallMutex());
    // The AFI is tested in full width, so 0x107 is refused instead of being written to the card as
    // 07. The DSFID export does the same.
    if (const uint32_t s = lumarc::CheckCall({uid}, {afi}); s != RF_OK) {
        return s;
    }
    return SendByteAndUid(cmd::k15693WriteAfi, lumarc::LowByte(afi), uid);
}

LUMARC_API uint32_t RF_15693_WriteDSFID(const uint8_t* uid, uint32_t dsfid) {
    std::lock_guard lock(lumarc::CallMutex());
    if (const uint32_t s = lumarc::CheckCall({uid}, {dsfid}); s != RF_OK) {
        return s;
    }
    return SendByteAndUid(cmd::k15693WriteDsfid, lumarc::LowByte(dsfid), uid);
}

// The three outputs receive the DSFID, the AFI and the highest block number, in that order.
LUMARC_API uint32_t RF_15693_GetSystemInfor(const uint8_t* uid, uint8_t* first, uint8_t* second,
                                            uint8_t* third) {
    std::lock_guard lock(lumarc::CallMutex());
    // Clearing comes before the checks, so the outputs read 0 after any failure, a missing
    // connection included. It also serves success: the decoder skips fields whose flags are clear,
    // so flags of 0x01 fill the first output and leave the other two at 0. A 0 can therefore mean
    // that the card did not report the field. Each pointer is tested here because CheckCall has
    // not run yet.
    for (uint8_t* value : {first, second, third}) {
        if (value != nullptr) {
            *value = 0;
        }
    }
    if (const uint32_t s = lumarc::CheckCall({uid, first, second, third}); s != RF_OK) {
        return s;
    }
    std::array<uint8_t, 64> reply{};
    int32_t length = 0;
    const uint32_t status = lumarc::Exchange(cmd::k15693GetSystemInfo, uid, kUidSize, reply.data(),
                                             reply.size(), &length, lumarc::kCardTimeoutMs);
    if (status != RF_OK) {
        return status;
    }
    // The three references are formed only after CheckCall has refused null pointers.
    return lumarc::DecodeSystemInfo(reply.data(), length, *first, *second, *third);
}

// No reader command is defined for locking the AFI or the DSFID: one entry serves both names,
// sends nothing and reports failure.
LUMARC_API uint32_t RF_15693_LockAFI(const uint8_t* uid) {
    (void)uid;
    return RF_FAIL;
}

// GCC wants the alias to carry the attributes it inferred for the target; clang lacks `copy`.
#if defined(__GNUC__) && !defined(__clang__)
#define LUMARC_SAME_ENTRY_AS(target) __attribute__((alias(#target), copy(target)))
#else
#define LUMARC_SAME_ENTRY_AS(target) __attribute__((alias(#target)))
#endif

// The alias names its target by symbol, which works because the target has C linkage and is
// defined in this same source file. Both names share one address, so a change to the AFI entry
// changes this one as well.
LUMARC_API uint32_t RF_15693_LockDSFID(const uint8_t* uid) LUMARC_SAME_ENTRY_AS(RF_15693_LockAFI);

}  // extern "C"
