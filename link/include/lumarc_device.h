/*
 * lumarc_device.h - the reader link library beyond the RF_ set: status texts and the library
 * version. Every name here starts with lumarc_.
 *
 * LUMARC_DEVICE_API is raised whenever a function is added to this header; a caller compiled
 * against version N may rely on every function of versions 1 to N.
 */
#ifndef LUMARC_DEVICE_H
#define LUMARC_DEVICE_H

#include "lumarc.h"

#define LUMARC_DEVICE_API 1

#ifdef __cplusplus
extern "C" {
#endif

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

#ifdef __cplusplus
}
#endif

#endif /* LUMARC_DEVICE_H */
