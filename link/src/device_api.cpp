// The handle API of lumarc_device.h: each handle owns a Link, and every operation is the RF_
// export of the same name run on that link (its lock, its port, its buffers).
#include <cstring>
#include <memory>
#include <string>

#include "devices.h"
#include "enumerate.h"
#include "link.h"
#include "lumarc.h"
#include "lumarc_device.h"
#include "process_state.h"

// Holds the Link by value, so lock, port and buffers are created with the handle and end with it.
// Two handles share none of them and can run at the same time without waiting for each other's
// link lock.
struct lumarc_device {
    lumarc::Link link;
};

namespace {

// A HID reader's path opens the HID port; anything else is taken as a serial port, whose open
// then says what it really is (missing, not a serial device).
uint8_t KindOf(const std::string& path) {
    return lumarc::IsHidReaderPath(path) ? RF_DEV_HID : RF_DEV_SERIAL;
}

// One hold of the link lock covers both steps, so no other call on this handle can run between
// closing the old connection and making the new one. The old connection is dropped first and stays
// dropped even when Connect fails. The status returned is Connect's own.
uint32_t OpenOn(lumarc_device* device, const std::string& path, uint8_t kind, const char* mode,
                int32_t protocol) {
    std::lock_guard guard(device->link.Lock());
    device->link.Disconnect();
    return device->link.Connect(path, kind, mode, protocol);
}

}  // namespace

// Runs `call` (an RF_ export) on the device's link; a null handle is not connected.
#define LUMARC_ON(device, call)                        \
    do {                                               \
        if ((device) == nullptr) {                     \
            return RF_ERR_NOT_CONNECTED;               \
        }                                              \
        const lumarc::LinkScope scope((device)->link); \
        return call;                                   \
    } while (false)

extern "C" {

// With nothrow a failed allocation of the handle gives null instead of a bad_alloc that would
// cross the C boundary. The caller owns the result and gives it back through lumarc_device_free.
LUMARC_API lumarc_device* lumarc_device_new(void) {
    return new (std::nothrow) lumarc_device;
}

// Null is accepted and does nothing, as with free(). No other thread may still be using the handle
// or waiting for its lock, because the lock is let go before the memory is.
LUMARC_API void lumarc_device_free(lumarc_device* device) {
    if (device == nullptr) {
        return;
    }
    {
        // The inner block ends the guard before the delete below. Without it the guard would
        // unlock through a Link that no longer exists.
        std::lock_guard guard(device->link.Lock());
        device->link.Disconnect();
    }
    delete device;
}

// A string path is sorted into HID or serial by KindOf and then opened by OpenOn, so any earlier
// connection of this handle is closed first.
LUMARC_API uint32_t lumarc_open(lumarc_device* device, const char* path, const char* mode,
                                int32_t protocol) {
    if (device == nullptr) {
        return RF_ERR_NOT_CONNECTED;
    }
    // A null path must be caught before the calls below, since building a std::string from a null
    // pointer is undefined. It still goes through OpenOn, so the earlier connection is closed and
    // Connect supplies the status, as for other paths.
    if (path == nullptr || *path == '\0') {
        return OpenOn(device, "", RF_DEV_SERIAL, mode, protocol);
    }
    return OpenOn(device, path, KindOf(path), mode, protocol);
}

// The index refers to the process-wide table filled by the last scan, not to anything the handle
// owns. An index outside it returns before OpenOn, so an existing connection of the handle stays
// open and only its error text changes.
LUMARC_API uint32_t lumarc_open_index(lumarc_device* device, uint32_t index, const char* mode,
                                      int32_t protocol) {
    if (device == nullptr) {
        return RF_ERR_NOT_CONNECTED;
    }
    std::string path;
    uint8_t kind = 0;
    {
        // Path and kind are copied out while the table lock is held, because a new scan rewrites
        // the entries. The block ends before OpenOn, so connecting does not hold up other users of
        // the table.
        std::lock_guard table(lumarc::ExportMutex());
        if (!lumarc::DeviceAt(index, path, kind)) {
            // The link lock is taken here inside the table lock. Code that needs both must keep
            // this order, or two threads could each wait for the other.
            std::lock_guard guard(device->link.Lock());
            device->link.SetLastError(lumarc::NoReaderAt(index));
            return RF_ERR_PORT_NOT_OPEN;
        }
    }
    return OpenOn(device, path, kind, mode, protocol);
}

// Closing a null handle also reports RF_OK. The handle itself survives and can be opened again;
// only lumarc_device_free releases it.
LUMARC_API uint32_t lumarc_close(lumarc_device* device) {
    if (device != nullptr) {
        std::lock_guard guard(device->link.Lock());
        device->link.Disconnect();
    }
    return RF_OK;
}

// A null handle selects the default link, which RF_ConnectDev uses. That makes the reason for a
// failed index there readable through this function too.
LUMARC_API const char* lumarc_last_error(lumarc_device* device) {
    lumarc::Link& link = device != nullptr ? device->link : lumarc::DefaultLink();
    // The guard ends on return, so the caller reads the text without the lock. Use or copy it
    // before another call on the same link can set a new error.
    std::lock_guard guard(link.Lock());
    return link.LastError().c_str();
}

// Function and context are set together under the lock, so they are replaced as a pair. A null
// handle is ignored, as there is no status to report it with.
LUMARC_API void lumarc_set_device_trace(lumarc_device* device, lumarc_trace_fn fn, void* context) {
    if (device != nullptr) {
        std::lock_guard guard(device->link.Lock());
        device->link.SetTraceSink(fn, context);
    }
}

// The request starts with the command: one byte normally, two when the link speaks the
// identity-card protocol. A non-null reply must have room for kFrameBufferSize (2560) bytes, since
// no capacity is passed and the export assumes that size.
LUMARC_API uint32_t lumarc_transceive(lumarc_device* d, const uint8_t* request, int32_t length,
                                      uint8_t* reply, int32_t* replyLength) {
    LUMARC_ON(d, RF_Data_Transcive(request, length, reply, replyLength));
}

LUMARC_API uint32_t lumarc_dev_info(lumarc_device* d, uint8_t* reply, int32_t* replyLength) {
    // The macro pastes the call after the scope object, so the export runs with this link
    // selected. An ordinary function taking the result as an argument would run the export before
    // the scope existed.
    LUMARC_ON(d, RF_DevInfo(reply, replyLength));
}
LUMARC_API uint32_t lumarc_dev_get_para(lumarc_device* d, uint8_t* reply, int32_t* replyLength) {
    LUMARC_ON(d, RF_DevGetPara(reply, replyLength));
}
LUMARC_API uint32_t lumarc_dev_set_para(lumarc_device* d, uint8_t* record, int32_t* length) {
    LUMARC_ON(d, RF_DevSetPara(record, length));
}
LUMARC_API uint32_t lumarc_dev_beep_led(lumarc_device* d, uint32_t control, uint32_t pattern) {
    LUMARC_ON(d, RF_DevBeepLed(control, pattern));
}

LUMARC_API uint32_t lumarc_14443a_find(lumarc_device* d, uint32_t mode, TypeACardInfo* info) {
    LUMARC_ON(d, RF_14443A_Find(mode, info));
}
LUMARC_API uint32_t lumarc_14443a_halt(lumarc_device* d) {
    LUMARC_ON(d, RF_14443A_Halt());
}
LUMARC_API uint32_t lumarc_ul_read_page(lumarc_device* d, uint32_t firstPage, uint32_t pageCount,
                                        uint8_t* buffer) {
    LUMARC_ON(d, RF_UL_ReadPage(firstPage, pageCount, buffer));
}
// Count comes before data here, while the m1 block calls take the buffer before the count.
LUMARC_API uint32_t lumarc_ul_write_page(lumarc_device* d, uint32_t firstPage, uint32_t pageCount,
                                         const uint8_t* data) {
    LUMARC_ON(d, RF_UL_WritPage(firstPage, pageCount, data));
}
LUMARC_API uint32_t lumarc_m1_auth_sector(lumarc_device* d, uint32_t block, uint32_t keyType,
                                          uint32_t keyMode, const uint8_t* key) {
    LUMARC_ON(d, RF_M1_AuthSector(block, keyType, keyMode, key));
}
LUMARC_API uint32_t lumarc_m1_read_block(lumarc_device* d, uint32_t block, uint8_t* buffer,
                                         uint32_t blockCount) {
    LUMARC_ON(d, RF_M1_ReadBlock(block, buffer, blockCount));
}
LUMARC_API uint32_t lumarc_m1_write_block(lumarc_device* d, uint32_t block, const uint8_t* data,
                                          uint32_t blockCount) {
    LUMARC_ON(d, RF_M1_WriteBlock(block, data, blockCount));
}
LUMARC_API uint32_t lumarc_m1_value_init(lumarc_device* d, uint32_t block, int32_t value) {
    LUMARC_ON(d, RF_M1_ValueInit(block, value));
}
LUMARC_API uint32_t lumarc_m1_value_read(lumarc_device* d, uint32_t block, int32_t* value) {
    LUMARC_ON(d, RF_M1_ValueRead(block, value));
}
LUMARC_API uint32_t lumarc_m1_value_increment(lumarc_device* d, uint32_t block, int32_t value) {
    LUMARC_ON(d, RF_M1_ValueIncrement(block, value));
}
LUMARC_API uint32_t lumarc_m1_value_decrement(lumarc_device* d, uint32_t block, int32_t value) {
    LUMARC_ON(d, RF_M1_ValueDecrement(block, value));
}
// Source comes first, then target. Both are uint32_t, so swapped arguments compile without a
// warning.
LUMARC_API uint32_t lumarc_m1_value_backup(lumarc_device* d, uint32_t sourceBlock,
                                           uint32_t targetBlock) {
    LUMARC_ON(d, RF_M1_ValueBackup(sourceBlock, targetBlock));
}

// The length is a single byte here, but an int32_t in lumarc_14443_cos, so one variable cannot
// serve both calls.
LUMARC_API uint32_t lumarc_14443_rst(lumarc_device* d, uint32_t parameter, uint8_t* response,
                                     uint8_t* length) {
    LUMARC_ON(d, RF_14443_RST(parameter, response, length));
}
// No capacity is passed for apdu and none is checked here; the caller must size it for what the
// export stores.
LUMARC_API uint32_t lumarc_14443_cos(lumarc_device* d, uint8_t* apdu, int32_t* length) {
    LUMARC_ON(d, RF_14443_COS(apdu, length));
}
LUMARC_API uint32_t lumarc_sam1_rst(lumarc_device* d, uint32_t baudIndex, uint32_t voltageIndex,
                                    uint8_t* atr, uint8_t* length) {
    LUMARC_ON(d, RF_SAM1_RST(baudIndex, voltageIndex, atr, length));
}
LUMARC_API uint32_t lumarc_sam1_cos(lumarc_device* d, uint8_t* apdu, int32_t* length) {
    LUMARC_ON(d, RF_SAM1_COS(apdu, length));
}
// Both SAM slots go through the same link and its one lock, so calls for SAM1 and SAM2 on one
// handle run one after the other.
LUMARC_API uint32_t lumarc_sam2_rst(lumarc_device* d, uint32_t baudIndex, uint32_t voltageIndex,
                                    uint8_t* atr, uint8_t* length) {
    LUMARC_ON(d, RF_SAM2_RST(baudIndex, voltageIndex, atr, length));
}
LUMARC_API uint32_t lumarc_sam2_cos(lumarc_device* d, uint8_t* apdu, int32_t* length) {
    LUMARC_ON(d, RF_SAM2_COS(apdu, length));
}

LUMARC_API uint32_t lumarc_idcard_read_sn(lumarc_device* d, uint8_t* serialNumber) {
    LUMARC_ON(d, RF_IDCard_ReadSN(serialNumber));
}
LUMARC_API uint32_t lumarc_idcard_read_info(lumarc_device* d, uint8_t* text, uint8_t* photo,
                                            int32_t* photoLength) {
    LUMARC_ON(d, RF_IDCard_ReadInfo(text, photo, photoLength));
}
// The photo and fingerprint buffers are each followed by their own length. The text buffer has
// none, so its size cannot be checked here.
LUMARC_API uint32_t lumarc_idcard_read_finger(lumarc_device* d, uint8_t* text, uint8_t* photo,
                                              int32_t* photoLength, uint8_t* fingerprint,
                                              int32_t* fingerprintLength) {
    LUMARC_ON(d, RF_IDCard_ReadFinger(text, photo, photoLength, fingerprint, fingerprintLength));
}

// Here uid is an output. In the other 15693 calls it is a const input.
LUMARC_API uint32_t lumarc_15693_inventory(lumarc_device* d, uint32_t mode, uint8_t* dsfid,
                                           uint8_t* uid) {
    LUMARC_ON(d, RF_15693_Inventory(mode, dsfid, uid));
}
LUMARC_API uint32_t lumarc_15693_stay_quiet(lumarc_device* d, const uint8_t* uid) {
    LUMARC_ON(d, RF_15693_StayQuiet(uid));
}
LUMARC_API uint32_t lumarc_15693_select(lumarc_device* d, const uint8_t* uid) {
    LUMARC_ON(d, RF_15693_Select(uid));
}
LUMARC_API uint32_t lumarc_15693_reset_to_ready(lumarc_device* d, const uint8_t* uid) {
    LUMARC_ON(d, RF_15693_ResetToReady(uid));
}
LUMARC_API uint32_t lumarc_15693_read_block(lumarc_device* d, uint32_t firstBlock,
                                            uint32_t blockCount, const uint8_t* uid,
                                            uint8_t* buffer, int32_t* length) {
    LUMARC_ON(d, RF_15693_ReadBlock(firstBlock, blockCount, uid, buffer, length));
}
LUMARC_API uint32_t lumarc_15693_write_block(lumarc_device* d, uint32_t firstBlock, int32_t n,
                                             const uint8_t* uid, const uint8_t* data) {
    LUMARC_ON(d, RF_15693_WriteBlock(firstBlock, n, uid, data));
}
LUMARC_API uint32_t lumarc_15693_get_block_status(lumarc_device* d, uint32_t firstBlock,
                                                  uint32_t blockCount, const uint8_t* uid,
                                                  uint8_t* buffer) {
    LUMARC_ON(d, RF_15693_GetBlockStatus(firstBlock, blockCount, uid, buffer));
}
LUMARC_API uint32_t lumarc_15693_lock_block(lumarc_device* d, uint32_t block, const uint8_t* uid) {
    LUMARC_ON(d, RF_15693_LockBlock(block, uid));
}
// The uid comes before the value here, whereas lumarc_15693_lock_block takes the block number
// before the uid.
LUMARC_API uint32_t lumarc_15693_write_afi(lumarc_device* d, const uint8_t* uid, uint32_t afi) {
    LUMARC_ON(d, RF_15693_WriteAFI(uid, afi));
}
LUMARC_API uint32_t lumarc_15693_write_dsfid(lumarc_device* d, const uint8_t* uid, uint32_t dsfid) {
    LUMARC_ON(d, RF_15693_WriteDSFID(uid, dsfid));
}
LUMARC_API uint32_t lumarc_15693_get_system_info(lumarc_device* d, const uint8_t* uid,
                                                 uint8_t* first, uint8_t* second, uint8_t* third) {
    LUMARC_ON(d, RF_15693_GetSystemInfor(uid, first, second, third));
}

}  // extern "C"
