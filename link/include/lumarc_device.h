/*
 * lumarc_device.h - the reader link library beyond the RF_ set: a handle per open reader, so one
 * program drives many readers at once; status texts; the library version; the MIFARE One
 * trailer rules. Every name here starts with lumarc_.
 *
 * LUMARC_DEVICE_API is raised whenever a function is added to this header; a caller compiled
 * against version N may rely on every function of versions 1 to N.
 */
#ifndef LUMARC_DEVICE_H
#define LUMARC_DEVICE_H

#include "lumarc.h"
#include "lumarc_trace.h"

#define LUMARC_DEVICE_API 2

#ifdef __cplusplus
extern "C" {
#endif

/* ---- One handle per reader ----------------------------------------------------------------

 * A handle owns its own connection: port, protocol, frame sequence, buffers, trace sink and
 * last error. The RF_ set keeps its one connection beside the handles. Calls on different
 * handles run in parallel; calls on one handle are serialised (each waits for the one in
 * progress). A reader is held by one connection at a time: opening one that a handle, the RF_
 * connection or another program holds fails with 0x1001, reason "busy". */
typedef struct lumarc_device lumarc_device;

/* A new handle, not open; NULL when out of memory. Free it with lumarc_device_free, which
 * closes it first. */
LUMARC_API lumarc_device* lumarc_device_new(void);
LUMARC_API void lumarc_device_free(lumarc_device* device);

/* Opens a reader by path (a serial port, a hidraw node, a virtual HID socket), closing what the
 * handle had open. mode and protocol as RF_ConnectDev; the statuses as RF_ConnectDev's. */
LUMARC_API uint32_t lumarc_open(lumarc_device* device, const char* path, const char* mode,
                                int32_t protocol);
/* Opens entry `index` of the last RF_RefreshDev listing; 0x1001 when there is none. */
LUMARC_API uint32_t lumarc_open_index(lumarc_device* device, uint32_t index, const char* mode,
                                      int32_t protocol);
/* Closes the reader; the handle stays usable for another open. Always 0. */
LUMARC_API uint32_t lumarc_close(lumarc_device* device);

/* Why the last open of the handle (NULL: of RF_ConnectDev) failed: the path, what was tried and
 * the reason with its errno name, for example "/dev/ttyUSB0: cannot open the serial port: busy
 * (EBUSY)". Reasons: busy, no such device, not a serial device, setting refused, permission
 * denied. Empty after a successful open. Valid until the next call on the handle. */
LUMARC_API const char* lumarc_last_error(lumarc_device* device);

/* The handle's own trace sink, beside lumarc_set_trace and LUMARC_TRACE: its frames and its
 * open and close events (lumarc_trace.h has the line format). NULL removes it. */
LUMARC_API void lumarc_set_device_trace(lumarc_device* device, lumarc_trace_fn fn, void* context);

/* Every reader and card operation of the RF_ set on a handle: the same arguments after the
 * handle, the same bounds and status codes (lumarc.h documents each under its RF_ name). A NULL
 * handle gives 0x1000; a handle not open 0x1000, one whose reader went away 0x1001. */
LUMARC_API uint32_t lumarc_transceive(lumarc_device* d, const uint8_t* request, int32_t length,
                                      uint8_t* reply, int32_t* replyLength);
LUMARC_API uint32_t lumarc_dev_info(lumarc_device* d, uint8_t* reply, int32_t* replyLength);
LUMARC_API uint32_t lumarc_dev_get_para(lumarc_device* d, uint8_t* reply, int32_t* replyLength);
LUMARC_API uint32_t lumarc_dev_set_para(lumarc_device* d, uint8_t* record, int32_t* length);
LUMARC_API uint32_t lumarc_dev_beep_led(lumarc_device* d, uint32_t control, uint32_t pattern);
LUMARC_API uint32_t lumarc_14443a_find(lumarc_device* d, uint32_t mode, TypeACardInfo* info);
LUMARC_API uint32_t lumarc_14443a_halt(lumarc_device* d);
LUMARC_API uint32_t lumarc_ul_read_page(lumarc_device* d, uint32_t firstPage, uint32_t pageCount,
                                        uint8_t* buffer);
LUMARC_API uint32_t lumarc_ul_write_page(lumarc_device* d, uint32_t firstPage, uint32_t pageCount,
                                         const uint8_t* data);
LUMARC_API uint32_t lumarc_m1_auth_sector(lumarc_device* d, uint32_t block, uint32_t keyType,
                                          uint32_t keyMode, const uint8_t* key);
LUMARC_API uint32_t lumarc_m1_read_block(lumarc_device* d, uint32_t block, uint8_t* buffer,
                                         uint32_t blockCount);
LUMARC_API uint32_t lumarc_m1_write_block(lumarc_device* d, uint32_t block, const uint8_t* data,
                                          uint32_t blockCount);
LUMARC_API uint32_t lumarc_m1_value_init(lumarc_device* d, uint32_t block, int32_t value);
LUMARC_API uint32_t lumarc_m1_value_read(lumarc_device* d, uint32_t block, int32_t* value);
LUMARC_API uint32_t lumarc_m1_value_increment(lumarc_device* d, uint32_t block, int32_t value);
LUMARC_API uint32_t lumarc_m1_value_decrement(lumarc_device* d, uint32_t block, int32_t value);
LUMARC_API uint32_t lumarc_m1_value_backup(lumarc_device* d, uint32_t sourceBlock,
                                           uint32_t targetBlock);
LUMARC_API uint32_t lumarc_14443_rst(lumarc_device* d, uint32_t parameter, uint8_t* response,
                                     uint8_t* length);
LUMARC_API uint32_t lumarc_14443_cos(lumarc_device* d, uint8_t* apdu, int32_t* length);
LUMARC_API uint32_t lumarc_sam1_rst(lumarc_device* d, uint32_t baudIndex, uint32_t voltageIndex,
                                    uint8_t* atr, uint8_t* length);
LUMARC_API uint32_t lumarc_sam1_cos(lumarc_device* d, uint8_t* apdu, int32_t* length);
LUMARC_API uint32_t lumarc_sam2_rst(lumarc_device* d, uint32_t baudIndex, uint32_t voltageIndex,
                                    uint8_t* atr, uint8_t* length);
LUMARC_API uint32_t lumarc_sam2_cos(lumarc_device* d, uint8_t* apdu, int32_t* length);
LUMARC_API uint32_t lumarc_idcard_read_sn(lumarc_device* d, uint8_t* serialNumber);
LUMARC_API uint32_t lumarc_idcard_read_info(lumarc_device* d, uint8_t* text, uint8_t* photo,
                                            int32_t* photoLength);
LUMARC_API uint32_t lumarc_idcard_read_finger(lumarc_device* d, uint8_t* text, uint8_t* photo,
                                              int32_t* photoLength, uint8_t* fingerprint,
                                              int32_t* fingerprintLength);
LUMARC_API uint32_t lumarc_15693_inventory(lumarc_device* d, uint32_t mode, uint8_t* dsfid,
                                           uint8_t* uid);
LUMARC_API uint32_t lumarc_15693_stay_quiet(lumarc_device* d, const uint8_t* uid);
LUMARC_API uint32_t lumarc_15693_select(lumarc_device* d, const uint8_t* uid);
LUMARC_API uint32_t lumarc_15693_reset_to_ready(lumarc_device* d, const uint8_t* uid);
LUMARC_API uint32_t lumarc_15693_read_block(lumarc_device* d, uint32_t firstBlock,
                                            uint32_t blockCount, const uint8_t* uid,
                                            uint8_t* buffer, int32_t* length);
LUMARC_API uint32_t lumarc_15693_write_block(lumarc_device* d, uint32_t firstBlock, int32_t n,
                                             const uint8_t* uid, const uint8_t* data);
LUMARC_API uint32_t lumarc_15693_get_block_status(lumarc_device* d, uint32_t firstBlock,
                                                  uint32_t blockCount, const uint8_t* uid,
                                                  uint8_t* buffer);
LUMARC_API uint32_t lumarc_15693_lock_block(lumarc_device* d, uint32_t block, const uint8_t* uid);
LUMARC_API uint32_t lumarc_15693_write_afi(lumarc_device* d, const uint8_t* uid, uint32_t afi);
LUMARC_API uint32_t lumarc_15693_write_dsfid(lumarc_device* d, const uint8_t* uid, uint32_t dsfid);
LUMARC_API uint32_t lumarc_15693_get_system_info(lumarc_device* d, const uint8_t* uid,
                                                 uint8_t* first, uint8_t* second, uint8_t* third);

/* The library's version, "MAJOR.MINOR.PATCH". */
LUMARC_API const char* lumarc_version(void);

/* The one table of status codes (lumarc.h). Each returns a static string, never freed.
 * lumarc_status_text: the text a log writes after "0x%04X: " ("Communication over time!");
 *   "Unknow error!" for a code the table does not hold.
 * lumarc_status_name: the macro's name ("RF_ERR_TIMEOUT", "RF_OK", "RF_NO_CARD"); NULL for a
 *   code the table does not hold (the reader's own codes 2 to 0xFE among them), so a translated
 *   table can be keyed on the names.
 * lumarc_status_meaning: one sentence saying what the code tells the caller; for a code the
 *   table does not hold, whether it is the reader's own status or no status at all. */
LUMARC_API const char* lumarc_status_text(uint32_t status);
LUMARC_API const char* lumarc_status_name(uint32_t status);
LUMARC_API const char* lumarc_status_meaning(uint32_t status);

/* ---- MIFARE One trailer rules (version 2) ---------------------------------------------------

 * The card layer's own judgement of a trailer write, for callers that write trailers themselves
 * (bindings, scripts): write nothing the answer calls irreversible unless the user asked for it. */

/* 1 when `block` is the sector trailer of a 1K or 4K card (3, 7, ... 127, then 143, 159, ...
 * 255), else 0. Value operations on a trailer are refused by the card: never send them. */
LUMARC_API int32_t lumarc_m1_is_trailer(uint32_t block);

/* What writing the 16 bytes `trailer` to trailer block `block` would cost for good, by the
 * datasheet's access tables. Irreversible: access bytes 6 to 8 that are no valid encoding (the
 * card blocks the sector), a trailer that can never be written again, or access bits that can
 * never change again and leave a data block unreadable or unwritable for good.
 * Returns one of LUMARC_TRAILER_*; for an irreversible write, `text` (when not NULL and
 * textSize > 0) receives one English line naming the sector and the blocks lost, cut to
 * textSize - 1 bytes and always NUL-terminated; otherwise text is set to "". Bytes 6 to 8 are
 * all that is judged: the keys are not looked at. */
#define LUMARC_TRAILER_SAFE 0
#define LUMARC_TRAILER_SECTOR_BLOCKED 1 /* access bytes not a valid encoding */
#define LUMARC_TRAILER_FROZEN 2         /* key A, access bits and key B never writable again */
#define LUMARC_TRAILER_BLOCKS_LOST 3    /* access bits fixed, some data block lost for good */
#define LUMARC_TRAILER_NOT_A_TRAILER (-1) /* block is no trailer (or above 255) */
#define LUMARC_TRAILER_NO_DATA (-2)       /* trailer is NULL */
LUMARC_API int32_t lumarc_m1_trailer_write_risk(uint32_t block, const uint8_t* trailer,
                                                char* text, uint32_t textSize);

#ifdef __cplusplus
}
#endif

#endif /* LUMARC_DEVICE_H */
