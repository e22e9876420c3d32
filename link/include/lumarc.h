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

#if defined(_WIN32)
#define LUMARC_API __declspec(dllexport)
#else
#define LUMARC_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Status codes. */
#define RF_OK 0x0000u
#define RF_FAIL 0x0001u
#define RF_ERR_NOT_CONNECTED 0x1000u /* no device connected */
#define RF_ERR_PORT_NOT_OPEN 0x1001u /* port not open, or the device could not be opened */
#define RF_ERR_PORT_KIND 0x1002u     /* table entry is neither serial nor HID */
#define RF_ERR_PROTOCOL 0x1003u      /* protocol does not suit the device */
#define RF_ERR_TIMEOUT 0x1004u       /* no reply in time, or the port closed */
#define RF_ERR_CHECKSUM 0x1005u      /* reply checksum wrong */
#define RF_ERR_LENGTH 0x1006u        /* a length out of range (request, reply or buffer) */
#define RF_ERR_ECHO 0x1007u          /* reply carries another command */
#define RF_NO_CARD 0x00FFu           /* reader status: no card answered */

/* Device kinds of RF_GetDevType. */
#define RF_DEV_NONE 0
#define RF_DEV_SERIAL 1
#define RF_DEV_HID 2

/* Wire protocols of RF_ConnectDev. */
#define RF_PROTOCOL_QM318 1    /* the reader's frame protocol, serial or HID */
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
 * "9600,N,8,1" (baud, parity N/E/O/M/S, data bits 5-8, stop bits 1/1.5/2); ignored for HID.
 * 0 on success; 0x1001 when the index is out of range or the port cannot be opened or set up;
 * 0x1002 for an entry of unknown kind; 0x1003 when the protocol does not suit (port stays open,
 * every command then gives 0x1000 until RF_DisconnectDev). */
LUMARC_API uint32_t RF_ConnectDev(uint32_t index, const char* mode, int32_t protocol);

/* Closes the open device. Always 0. */
LUMARC_API uint32_t RF_DisconnectDev(void);

/* Sends a raw command with a 100 ms time-out. Protocol 1: request[0] is the command, the rest
 * its data. Protocol 2: request[0..1] are CMD and PARA, the rest data (length < 2 gives 0x1006;
 * more than 54 data bytes give 0x1006 unsent). Length 0 gives 0x1006.
 * On 0 the reply data (framing removed) is in `reply` and its count in *replyLength (either may
 * be NULL; under protocol 1 the count is stored only together with the data). On any other
 * status both are left untouched. `reply` must hold 2560 bytes. */
LUMARC_API uint32_t RF_Data_Transcive(const uint8_t* request, int32_t length, uint8_t* reply,
                                      int32_t* replyLength);

/* @@ command exports below @@ */

#ifdef __cplusplus
}
#endif

#endif /* LUMARC_H */
