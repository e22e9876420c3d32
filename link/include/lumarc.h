/*
 * lumarc.h - the reader link library.
 *
 * Status contract: every RF_ function that talks to a reader returns a 32-bit status code.
 *   0                      success
 *   1                      failure (see the function)
 *   0x1000 .. 0x1007       errors of the library (RF_ERR_*)
 *   2 .. 0xFF              the reader's own status code, passed through; 0xFF: no card answered
 * Nothing is allocated for the caller: every buffer belongs to the caller, and a reply that does
 * not fit the buffer a function documents gives RF_ERR_LENGTH with nothing written past it.
 * The library never prints.
 *
 * Threading: every export is serialised by one lock inside the library, so two threads calling
 * at once never interleave frames; a call waits for the one in progress.
 */
#ifndef LUMARC_H
#define LUMARC_H

#include <stdint.h>

#if defined(_WIN32) && defined(LUMARC_STATIC)
#define LUMARC_API /* built in; lumarc.dll's exports are listed in lumarc.def */
#elif defined(_WIN32)
#define LUMARC_API __declspec(dllimport)
#else
#define LUMARC_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Status codes. */
#define RF_OK 0x0000u
/* Failure: the reader refused an HID output report (the request never reached it); no device
 * found by RF_RefreshDev; the unimplemented ISO15693 locks. */
#define RF_FAIL 0x0001u
/* Nothing is connected: no RF_ConnectDev yet, RF_DisconnectDev, or a protocol that does not suit
 * the device (0x1003 at connect). */
#define RF_ERR_NOT_CONNECTED 0x1000u
/* The port is not open: RF_ConnectDev could not open or set up the device (no such entry, a
 * rejected mode, the device busy in another program or gone), or the connected device went away
 * (see "A device that goes away" below). */
#define RF_ERR_PORT_NOT_OPEN 0x1001u
#define RF_ERR_PORT_KIND 0x1002u /* RF_ConnectDev: the entry is neither serial nor HID */
#define RF_ERR_PROTOCOL 0x1003u  /* RF_ConnectDev: the protocol does not suit the device */
/* No reply in time: nothing (or not the whole header) came within the time-out, a serial reply
 * stalled part-way (a pause above 30 ms, or slower than its wire time), a silent HID reader gave
 * no input report, the request could not be sent in time (stalled serial output), or the device
 * went away during this call. */
#define RF_ERR_TIMEOUT 0x1004u
#define RF_ERR_CHECKSUM 0x1005u /* a whole reply came, its checksum is wrong */
/* Length: an HID report whose frame announces more than the report holds, a LEN out of range, a
 * reply that does not fit the caller's buffer or is shorter than a fixed-size reply, or a
 * request the library refuses itself (a bound, or a required pointer that is NULL); such a request
 * is never sent. */
#define RF_ERR_LENGTH 0x1006u
#define RF_ERR_ECHO 0x1007u /* a whole reply came for another command */
#define RF_NO_CARD 0x00FFu  /* reader status: no card answered */

/* Device kinds of RF_GetDevType. */
#define RF_DEV_NONE 0
#define RF_DEV_SERIAL 1
#define RF_DEV_HID 2

/* Wire protocols of RF_ConnectDev. */
#define RF_PROTOCOL_QM318 1     /* the reader's frame protocol, serial or HID */
#define RF_PROTOCOL_ID_READER 2 /* the identity-card reader protocol, HID only */

/* Result record of RF_14443A_Find (16 bytes). */
typedef struct TypeACardInfo {
    uint8_t uid[12];   /* UID from byte 0, in the order the reader sends it */
    uint8_t uidLength; /* number of UID bytes */
    uint8_t atqa[2];   /* ATQA in the order the reader sends it */
    uint8_t sak;
} TypeACardInfo;

/* ---- Device list and connection ---------------------------------------------------------- */

/* Scans serial ports and HID readers into the device table (at most 50 entries, serial first).
 * Returns 0 when at least one device was found, 1 when none. */
LUMARC_API uint32_t RF_RefreshDev(void);

/* Number of devices of the last scan. */
LUMARC_API uint32_t RF_GetDevCount(void);

/* Path and name of entry `index`; valid until the next RF_RefreshDev. NULL when index >= count. */
LUMARC_API const char* RF_GetDevPath(uint32_t index);
LUMARC_API const char* RF_GetDevName(uint32_t index);

/* Kind of entry `index`: RF_DEV_SERIAL or RF_DEV_HID; 0 when index >= count. */
LUMARC_API uint8_t RF_GetDevType(uint32_t index);

/* Opens entry `index` with `protocol` (1 or 2). `mode` is the serial line setting such as
 * "9600,N,8,1" (baud, parity N/E/O/M/S, data bits 5-8, stop bits 1/1.5/2); ignored for HID (may
 * be NULL there); NULL for a serial entry is a rejected mode (0x1001).
 * 0 on success; 0x1001 when the index is out of range or the port cannot be opened or set up;
 * 0x1002 for an entry of unknown kind; 0x1003 when the protocol does not suit (port stays open,
 * every command then gives 0x1000 until RF_DisconnectDev). */
LUMARC_API uint32_t RF_ConnectDev(uint32_t index, const char* mode, int32_t protocol);

/* Exclusive use: a connected device is held by this program. A serial port is locked with
 * flock, an HID reader's hidraw node with flock too, and a virtual HID device with an abstract
 * socket name made of its socket file's device and inode. On Windows a device is opened
 * without sharing, and a COM port or a virtual HID device on the loopback interface is also
 * marked by a named object of the session. A second program's RF_ConnectDev to
 * a device in use fails with 0x1001 until the first disconnects or exits.
 *
 * A device that goes away: when the library sees that the connected device is gone (a serial
 * hang-up or EIO, an unplugged hidraw node with ENODEV or EIO, a virtual device that closed its
 * socket), it closes the port. The call that found out keeps its status (0x1004); every later
 * command returns 0x1001 until the next RF_ConnectDev, which opens the device afresh. A hidraw
 * reader whose report call is still running when the exchange's bound passes is treated alike: that
 * call gives 0x1004 and the port closes, since a report in progress cannot be taken back; the
 * device can be connected again once that report call has ended. */

/* Closes the open device. Always 0. */
LUMARC_API uint32_t RF_DisconnectDev(void);

/* Sends a raw command with a 100 ms time-out. Protocol 1: request[0] is the command, the rest
 * its data. Protocol 2: request[0..1] are CMD and PARA, the rest data (length < 2 gives 0x1006;
 * more than 54 data bytes give 0x1006 unsent). Length 0 or a NULL request gives 0x1006; without
 * a connection 0x1000 comes first.
 * On 0 the reply data (framing removed) is in `reply` and its count in *replyLength (either may
 * be NULL; under protocol 1 the count is stored only together with the data). On any other
 * status both are left untouched. `reply` must hold 2560 bytes. */
LUMARC_API uint32_t RF_Data_Transcive(const uint8_t* request, int32_t length, uint8_t* reply,
                                      int32_t* replyLength);

/* Every command below runs through the connected reader (RF_ConnectDev) and returns the status of
 * its exchange: 0x1000 when nothing is connected, 0x1001 when the port is closed, 0x1004 to
 * 0x1007 for a reply that is late or malformed, the reader's own code (0xFF: no card) otherwise.
 * The connection is checked first: a caller who is not connected gets 0x1000 (0x1001 after the
 * device went away) whatever the arguments. Then every pointer argument is required unless its
 * function says "may be NULL": a NULL one gives 0x1006 and nothing is sent.
 * A function that returns no byte count (RF_UL_ReadPage, RF_M1_ReadBlock, RF_M1_ValueRead,
 * RF_IDCard_ReadSN, RF_15693_GetBlockStatus) takes only a reply of exactly the size it
 * documents: a shorter or longer one gives 0x1006 with nothing written.
 * Time-outs: a serial reply's header must come within the time-out and the whole frame within
 * its wire time at the line's rate plus 30 ms (no pause between bytes above 30 ms). After an
 * exchange that did not end cleanly (time-out, bad checksum or echo, a broken or over-long
 * frame) the next one first waits until the line is quiet - after a time-out or a reply cut
 * short, up to the time-out again, for a late answer - and discards what came. Over HID all
 * reports of one exchange share one bound: the time-out plus 500 ms, at most 2 s.
 * Arguments called "byte" are 32-bit values of which only the low 8 bits are sent; those that
 * count or address something (block, page and count arguments, AFI and DSFID values) are checked
 * in all 32 bits first: above 255 they give 0x1006 and nothing is sent. On any
 * non-zero status the caller's buffers and lengths are left as they were unless a function says
 * otherwise. RF_ERR_LENGTH (0x1006) is also the library's own refusal of a request that breaks a
 * bound below, or of a reply that does not fit the caller's buffer; a refused request is never
 * sent. Under the identity-card reader protocol one request carries at most 54 data bytes; a
 * longer one (writes of more than 13 Ultralight pages, 4 MIFARE blocks or more than 11 ISO15693
 * blocks, APDUs above 54 bytes) gives 0x1006 unsent. Time-outs: 100 ms reader control, 200 ms card
 * commands, 400 ms APDUs, 2000 ms the identity-card data step. */

/* Caller buffer sizes and request bounds. */
#define RF_DEV_INFO_SIZE 256            /* RF_DevInfo reply buffer */
#define RF_DEV_PARA_SIZE 256            /* RF_DevGetPara reply buffer */
#define RF_DEV_SET_PARA_MAX 31          /* RF_DevSetPara record bytes sent */
#define RF_UL_READ_MAX 64               /* RF_UL_ReadPage: 16 pages of 4 bytes */
#define RF_UL_WRITE_MAX_PAGES 16        /* RF_UL_WritPage pages per call */
#define RF_M1_BLOCK_SIZE 16             /* one MIFARE One block */
#define RF_RESET_RESPONSE_SIZE 64       /* RF_14443_RST, RF_SAM1_RST, RF_SAM2_RST response buffer */
#define RF_APDU_BUFFER_SIZE 512         /* RF_14443_COS, RF_SAM1_COS, RF_SAM2_COS buffer */
#define RF_IDCARD_SN_SIZE 8             /* RF_IDCard_ReadSN buffer */
#define RF_IDCARD_TEXT_SIZE 256         /* identity-card text block */
#define RF_IDCARD_PHOTO_SIZE 1024       /* identity-card photo buffer */
#define RF_IDCARD_FINGERPRINT_SIZE 1024 /* identity-card fingerprint buffer */
#define RF_15693_UID_SIZE 8             /* ISO15693 UID */
#define RF_15693_READ_BUFFER_SIZE 1024  /* RF_15693_ReadBlock buffer */
#define RF_15693_STATUS_BUFFER_SIZE 256 /* RF_15693_GetBlockStatus buffer */
#define RF_15693_WRITE_MAX_N 124        /* RF_15693_WriteBlock: at most 125 blocks */

/* ---- Reader control (time-out 100 ms) ----------------------------------------------------- */

/* Reads the reader's identification text (command 0xF1, no data).
 * reply: RF_DEV_INFO_SIZE (256) bytes; receives the text, not zero-terminated by the library.
 * replyLength: may be NULL; receives the count on success.
 * A reply of more than 256 bytes gives 0x1006 with nothing written. */
LUMARC_API uint32_t RF_DevInfo(uint8_t* reply, int32_t* replyLength);

/* Reads the reader's stored parameter record (command 0x05, data 00): baud code, address, work
 * mode, request time, sleep time, output style, two else-value bytes (8 bytes as readers send it).
 * reply: RF_DEV_PARA_SIZE (256) bytes. replyLength: may be NULL; receives the count on success.
 * A reply of more than 256 bytes gives 0x1006 with nothing written. */
LUMARC_API uint32_t RF_DevGetPara(uint8_t* reply, int32_t* replyLength);

/* Writes the parameter record (command 0x05, data 01 and the first *length bytes of record).
 * record: in, *length bytes; on success overwritten by the reader's answer.
 * length: in, 0 to RF_DEV_SET_PARA_MAX (31), else 0x1006 and nothing is sent; on success the
 * count of the answer. An answer longer than the *length bytes given gives 0x1006, nothing
 * written. */
LUMARC_API uint32_t RF_DevSetPara(uint8_t* record, int32_t* length);

/* Sounds the buzzer and sets the LEDs (command 0x04, data 01, control, pattern). control and
 * pattern are bytes; their meaning is the reader's. Nothing is written. */
LUMARC_API uint32_t RF_DevBeepLed(uint32_t control, uint32_t pattern);

/* ---- ISO14443A, Ultralight, MIFARE One (time-out 200 ms) ---------------------------------- */

/* Requests an ISO14443A card (command 0x10, data mode). mode: byte, the reader's request mode.
 * info: may be NULL; on success uidLength, the first uidLength uid bytes, atqa and sak are
 * written (the rest of uid is left as it was). A reply shorter than 3 bytes or with more than 12
 * UID bytes gives 0x1006. On any non-zero status info is left untouched. */
LUMARC_API uint32_t RF_14443A_Find(uint32_t mode, TypeACardInfo* info);

/* Halts the selected card (command 0x1F, no data). */
LUMARC_API uint32_t RF_14443A_Halt(void);

/* Reads Ultralight pages (command 0x1A, data firstPage, pageCount; both bytes).
 * buffer: 4 x pageCount bytes, at most RF_UL_READ_MAX (64, the console reads 16 pages); receives
 * the pages in order. pageCount above 16 (in all 32 bits) gives 0x1006, not sent. A reply of other
 * than 4 x pageCount bytes gives 0x1006, nothing written. The count read is not returned. */
LUMARC_API uint32_t RF_UL_ReadPage(uint32_t firstPage, uint32_t pageCount, uint8_t* buffer);

/* Writes Ultralight pages (command 0x1B, data firstPage then 4 x pageCount bytes of data).
 * data: 4 x pageCount bytes. pageCount above RF_UL_WRITE_MAX_PAGES (16) gives 0x1006, not sent. */
LUMARC_API uint32_t RF_UL_WritPage(uint32_t firstPage, uint32_t pageCount, const uint8_t* data);

/* Authenticates a MIFARE One sector (command 0x11, data block, keyType, keyMode, key: 9 bytes).
 * block: byte, the sector's first block (4 x sector); keyType: 0x60 key A, 0x61 key B; keyMode:
 * byte passed to the reader (the console uses 0x80); key: 6 bytes. */
LUMARC_API uint32_t RF_M1_AuthSector(uint32_t block, uint32_t keyType, uint32_t keyMode,
                                     const uint8_t* key);

/* Reads MIFARE One blocks (command 0x12, data block, blockCount).
 * buffer: 16 x blockCount bytes (64 for a whole sector); receives the blocks in order.
 * blockCount + (block AND 3) above 4 (crossing a four-block group) gives 0x1006, not sent.
 * A reply of other than 16 x blockCount bytes gives 0x1006, nothing written. */
LUMARC_API uint32_t RF_M1_ReadBlock(uint32_t block, uint8_t* buffer, uint32_t blockCount);

/* Writes MIFARE One blocks (command 0x13, data block then 16 x blockCount bytes).
 * data: 16 x blockCount bytes. blockCount + (block AND 3) above 4 gives 0x1006, not sent. */
LUMARC_API uint32_t RF_M1_WriteBlock(uint32_t block, const uint8_t* data, uint32_t blockCount);

/* Formats a value block with value (command 0x14, data block, value least significant first). */
LUMARC_API uint32_t RF_M1_ValueInit(uint32_t block, int32_t value);

/* Reads a value block (command 0x15, data block). value: receives the value, decoded from the
 * reader's 4 bytes (least significant first). A reply of other than 4 bytes gives 0x1006 and
 * value is left as it was. */
LUMARC_API uint32_t RF_M1_ValueRead(uint32_t block, int32_t* value);

/* Adds value to a value block (command 0x16, data block, value least significant first). */
LUMARC_API uint32_t RF_M1_ValueIncrement(uint32_t block, int32_t value);

/* Subtracts value from a value block (command 0x17, data block, value least significant first). */
LUMARC_API uint32_t RF_M1_ValueDecrement(uint32_t block, int32_t value);

/* Copies a value block to another of the same sector (command 0x18, data source, target). */
LUMARC_API uint32_t RF_M1_ValueBackup(uint32_t sourceBlock, uint32_t targetBlock);

/* ---- ISO14443-4, SAM (resets 200 ms, APDUs 400 ms) ---------------------------------------- */

/* Activates an ISO14443-4 card (command 0x41, data parameter). parameter: byte, bit-rate code in
 * the high nibble, card type in the low (9 Type A, 0xA Type B).
 * response: RF_RESET_RESPONSE_SIZE (64) bytes; receives the ATS or ATTRIB answer on success.
 * length: always written; on success the response length, on failure 0.
 * A response longer than 64 bytes gives 0x1006, nothing written to response. */
LUMARC_API uint32_t RF_14443_RST(uint32_t parameter, uint8_t* response, uint8_t* length);

/* Exchanges an APDU with the activated card (command 0x43, data the first *length bytes).
 * apdu: RF_APDU_BUFFER_SIZE (512) bytes; the command on entry, the response on success.
 * length: the command length on entry (0 to 512, else 0x1006 and nothing is sent), the response
 * length on success. A response longer than 512 bytes gives 0x1006. On failure both keep the
 * command. */
LUMARC_API uint32_t RF_14443_COS(uint8_t* apdu, int32_t* length);

/* Resets the SAM in slot 1 (command 0x46) or slot 2 (command 0x48), data baudIndex,
 * voltageIndex (bytes; the console's list positions).
 * atr: RF_RESET_RESPONSE_SIZE (64) bytes; receives the ATR on success.
 * length: always written; on success the ATR length, on failure 32.
 * An ATR longer than 64 bytes gives 0x1006, nothing written to atr. */
LUMARC_API uint32_t RF_SAM1_RST(uint32_t baudIndex, uint32_t voltageIndex, uint8_t* atr,
                                uint8_t* length);
LUMARC_API uint32_t RF_SAM2_RST(uint32_t baudIndex, uint32_t voltageIndex, uint8_t* atr,
                                uint8_t* length);

/* Exchanges an APDU with the SAM in slot 1 (command 0x47) or slot 2 (command 0x49); buffer,
 * length and bounds as RF_14443_COS. */
LUMARC_API uint32_t RF_SAM1_COS(uint8_t* apdu, int32_t* length);
LUMARC_API uint32_t RF_SAM2_COS(uint8_t* apdu, int32_t* length);

/* ---- Resident identity card ---------------------------------------------------------------- */

/* Reads the identity card's serial number (command 0x68, data 00; 200 ms).
 * serialNumber: RF_IDCARD_SN_SIZE (8) bytes; receives the 8 bytes, whose length is not
 * returned. A reply of other than 8 bytes gives 0x1006, nothing written. */
LUMARC_API uint32_t RF_IDCard_ReadSN(uint8_t* serialNumber);

/* Reads the text block and photo: find (0x2001) and select (0x2002) the card, 200 ms each, then
 * read (0x3001, 2000 ms). Protocol 2 only; under protocol 1 the find step gives 0x1007.
 * text: RF_IDCARD_TEXT_SIZE (256) bytes. photo: RF_IDCARD_PHOTO_SIZE (1024) bytes.
 * photoLength: receives the photo's byte count.
 * Returns the first non-zero status of the three steps with nothing written. A data reply
 * without the whole text block, or whose photo length exceeds 1024 or the reply, gives 0x1006
 * with nothing written. */
LUMARC_API uint32_t RF_IDCard_ReadInfo(uint8_t* text, uint8_t* photo, int32_t* photoLength);

/* As RF_IDCard_ReadInfo with the read step 0x3010, adding the fingerprint data.
 * text: 256 bytes; photo: 1024 bytes; fingerprint: RF_IDCARD_FINGERPRINT_SIZE (1024) bytes;
 * photoLength, fingerprintLength: receive the byte counts. A photo above 1024 bytes, a fingerprint
 * above 1024 bytes or either running past the reply gives 0x1006 with nothing written. */
LUMARC_API uint32_t RF_IDCard_ReadFinger(uint8_t* text, uint8_t* photo, int32_t* photoLength,
                                         uint8_t* fingerprint, int32_t* fingerprintLength);

/* ---- ISO15693 (time-out 200 ms; uid: RF_15693_UID_SIZE (8) bytes, as the inventory gave it) - */

/* Finds a card (command 0x30, data mode). dsfid: 1 byte; uid: 8 bytes; both written on success.
 * A reply shorter than 9 bytes (DSFID and UID) or longer than 32 gives 0x1006, nothing written. */
LUMARC_API uint32_t RF_15693_Inventory(uint32_t mode, uint8_t* dsfid, uint8_t* uid);

/* Addressed state commands (commands 0x31, 0x32, 0x33, data uid). */
LUMARC_API uint32_t RF_15693_StayQuiet(const uint8_t* uid);
LUMARC_API uint32_t RF_15693_Select(const uint8_t* uid);
LUMARC_API uint32_t RF_15693_ResetToReady(const uint8_t* uid);

/* Reads blocks (command 0x34, data firstBlock, blockCount, uid).
 * buffer: RF_15693_READ_BUFFER_SIZE (1024) bytes; receives the block data.
 * length: may be NULL; receives the count on success, else left as it was.
 * A reply longer than 1024 bytes gives 0x1006, nothing written. */
LUMARC_API uint32_t RF_15693_ReadBlock(uint32_t firstBlock, uint32_t blockCount, const uint8_t* uid,
                                       uint8_t* buffer, int32_t* length);

/* Writes n + 1 blocks of 4 bytes (command 0x35, data firstBlock, n, uid, 4 x (n + 1) bytes).
 * data: 4 x (n + 1) bytes. n outside 0 to RF_15693_WRITE_MAX_N (124) gives 0x1006, not sent. */
LUMARC_API uint32_t RF_15693_WriteBlock(uint32_t firstBlock, int32_t n, const uint8_t* uid,
                                        const uint8_t* data);

/* Reads the blocks' security status (command 0x36, data firstBlock, blockCount, uid).
 * blockCount is the number of blocks minus one, as on the air (the console passes the highest
 * block number with firstBlock 0). buffer: RF_15693_STATUS_BUFFER_SIZE (256) bytes; receives one
 * status byte per block, blockCount + 1 bytes, count not returned. A reply of any other size
 * gives 0x1006, nothing written. */
LUMARC_API uint32_t RF_15693_GetBlockStatus(uint32_t firstBlock, uint32_t blockCount,
                                            const uint8_t* uid, uint8_t* buffer);

/* Locks one block (command 0x37, data block, uid). */
LUMARC_API uint32_t RF_15693_LockBlock(uint32_t block, const uint8_t* uid);

/* Writes the AFI (command 0x38) or the DSFID (command 0x3A); data: the byte, then uid. */
LUMARC_API uint32_t RF_15693_WriteAFI(const uint8_t* uid, uint32_t afi);
LUMARC_API uint32_t RF_15693_WriteDSFID(const uint8_t* uid, uint32_t dsfid);

/* Reads the system information (command 0x3C, data uid). first, second, third: 1 byte each, set
 * to 0 first (each one given), whatever the status. On success: when the reply's flags (byte 0)
 * have bit 0, first = reply byte 9 (DSFID); with bit 1, second = byte 10 (AFI) and third = byte 11
 * (highest block number). A reply too short for the flagged bytes, or longer than 64 bytes, gives
 * 0x1006 and the values stay 0. */
LUMARC_API uint32_t RF_15693_GetSystemInfor(const uint8_t* uid, uint8_t* first, uint8_t* second,
                                            uint8_t* third);

/* Locking the AFI or the DSFID is not offered: both names are one function that sends nothing and
 * returns 1 (RF_FAIL), whatever the argument (uid may be NULL). */
LUMARC_API uint32_t RF_15693_LockAFI(const uint8_t* uid);
LUMARC_API uint32_t RF_15693_LockDSFID(const uint8_t* uid);

#ifdef __cplusplus
}
#endif

#endif /* LUMARC_H */
